#pragma once
// The engine's interface functions as the kit resolved them at load; null before a successful init.

#include <gdextension_interface.h>

namespace godot::internal {

struct Interface {
    GDExtensionClassLibraryPtr library = nullptr;
    GDExtensionInterfaceGetGodotVersion get_godot_version = nullptr;
    GDExtensionInterfaceMemAlloc mem_alloc = nullptr;
    GDExtensionInterfaceMemFree mem_free = nullptr;
    GDExtensionInterfacePrintError print_error = nullptr;
    GDExtensionInterfaceClassdbRegisterExtensionClass classdb_register_extension_class = nullptr;
    GDExtensionInterfaceClassdbRegisterExtensionClassMethod classdb_register_extension_class_method = nullptr;
    GDExtensionInterfaceClassdbUnregisterExtensionClass classdb_unregister_extension_class = nullptr;
    GDExtensionInterfaceClassdbConstructObject classdb_construct_object = nullptr;
    GDExtensionInterfaceClassdbGetClassTag classdb_get_class_tag = nullptr;
    GDExtensionInterfaceObjectSetInstance object_set_instance = nullptr;
    GDExtensionInterfaceObjectNotifyPostinitialize object_notify_postinitialize = nullptr;
};
extern Interface interface;

// Reports through the engine when it is there, on standard error before.
void report_error(const char* p_message, const char* p_function);

}  // namespace godot::internal
