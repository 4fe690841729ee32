// The extension's entry point: the engine calls quarn_library_init, then initialises the library
// level by level; QuarnWorld is registered at the SCENE level.

#include <gdextension_interface.h>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

#include "quarn_world.h"
#include "register_types.h"

using namespace godot;

void quarn_initialize_module(ModuleInitializationLevel p_level) {
    if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) return;
    ClassDB::register_class<QuarnWorld>();
}

void quarn_uninitialize_module(ModuleInitializationLevel /*p_level*/) {
    // The kit withdraws the registered class itself.
}

extern "C" {

GDExtensionBool GDE_EXPORT quarn_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                              GDExtensionClassLibraryPtr p_library,
                                              GDExtensionInitialization* r_initialization) {
    GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);
    init_obj.register_initializer(quarn_initialize_module);
    init_obj.register_terminator(quarn_uninitialize_module);
    init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
    return init_obj.init();
}

}
