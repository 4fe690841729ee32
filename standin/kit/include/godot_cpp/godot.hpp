#pragma once
// The library's side of loading: the initialisation object that the entry point fills in.

#include <gdextension_interface.h>

namespace godot {

enum ModuleInitializationLevel {
    MODULE_INITIALIZATION_LEVEL_CORE = GDEXTENSION_INITIALIZATION_CORE,
    MODULE_INITIALIZATION_LEVEL_SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
    MODULE_INITIALIZATION_LEVEL_SCENE = GDEXTENSION_INITIALIZATION_SCENE,
    MODULE_INITIALIZATION_LEVEL_EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
    MODULE_INITIALIZATION_LEVEL_MAX
};

class GDExtensionBinding {
public:
    using Callback = void (*)(ModuleInitializationLevel p_level);

    // The engine version the kit was made for; an older engine is refused (patch number ignored).
    static constexpr uint32_t required_major = 4;
    static constexpr uint32_t required_minor = 5;

    class InitObject {
        GDExtensionInterfaceGetProcAddress get_proc_address;
        GDExtensionClassLibraryPtr library;
        GDExtensionInitialization* initialization;

    public:
        InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library,
                   GDExtensionInitialization* r_initialization);
        void register_initializer(Callback p_init) const;
        void register_terminator(Callback p_terminate) const;
        void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;
        // False, with a message on standard error, when the engine is too old or its interface
        // lacks a function the kit needs; the library must then not be used.
        GDExtensionBool init() const;
    };
};

}  // namespace godot

