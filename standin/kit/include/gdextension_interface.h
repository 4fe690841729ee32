#pragma once
// The C interface between the engine and an extension library, as the stand-in engine offers it.
// The library sees only what the engine hands over: a lookup function that resolves interface
// functions by name, a library token and an initialisation record to fill in.
//
// Values cross the interface as pointers to the kit's own value types (godot::Variant); the
// stand-in engine and the library are built from the same kit headers, so they agree on layout.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t GDExtensionBool;
typedef int64_t GDExtensionInt;
typedef void* GDExtensionClassLibraryPtr;
typedef void* GDExtensionObjectPtr;
typedef void* GDExtensionClassInstancePtr;
typedef void* GDExtensionVariantPtr;
typedef const void* GDExtensionConstVariantPtr;
typedef const void* GDExtensionConstVariantPtrConst;

typedef void (*GDExtensionInterfaceFunctionPtr)(void);
typedef GDExtensionInterfaceFunctionPtr (*GDExtensionInterfaceGetProcAddress)(const char* p_function_name);

typedef enum {
    GDEXTENSION_INITIALIZATION_CORE = 0,
    GDEXTENSION_INITIALIZATION_SERVERS = 1,
    GDEXTENSION_INITIALIZATION_SCENE = 2,
    GDEXTENSION_INITIALIZATION_EDITOR = 3,
    GDEXTENSION_MAX_INITIALIZATION_LEVEL = 4,
} GDExtensionInitializationLevel;

typedef struct {
    GDExtensionInitializationLevel minimum_initialization_level;
    void* userdata;
    void (*initialize)(void* userdata, GDExtensionInitializationLevel p_level);
    void (*deinitialize)(void* userdata, GDExtensionInitializationLevel p_level);
} GDExtensionInitialization;

typedef GDExtensionBool (*GDExtensionInitializationFunction)(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                                             GDExtensionClassLibraryPtr p_library,
                                                             GDExtensionInitialization* r_initialization);

typedef struct {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    const char* string;
} GDExtensionGodotVersion;

// Instance callbacks of an extension class.
typedef GDExtensionObjectPtr (*GDExtensionClassCreateInstance)(void* p_class_userdata,
                                                                GDExtensionBool p_notify_postinitialize);
typedef void (*GDExtensionClassFreeInstance)(void* p_class_userdata, GDExtensionClassInstancePtr p_instance);
typedef GDExtensionClassInstancePtr (*GDExtensionClassRecreateInstance)(void* p_class_userdata,
                                                                         GDExtensionObjectPtr p_object);
typedef void* (*GDExtensionClassGetVirtual)(void* p_class_userdata, const char* p_name);

typedef struct {
    GDExtensionBool is_virtual;
    GDExtensionBool is_abstract;
    GDExtensionBool is_exposed;
    GDExtensionBool is_runtime;
    GDExtensionClassCreateInstance create_instance_func;
    GDExtensionClassFreeInstance free_instance_func;
    GDExtensionClassRecreateInstance recreate_instance_func;
    GDExtensionClassGetVirtual get_virtual_func;
    void* class_userdata;
} GDExtensionClassCreationInfo;

typedef enum {
    GDEXTENSION_CALL_OK,
    GDEXTENSION_CALL_ERROR_INVALID_METHOD,
    GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT,
    GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS,
    GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS,
    GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL,
} GDExtensionCallErrorType;

typedef struct {
    GDExtensionCallErrorType error;
    int32_t argument;
    int32_t expected;
} GDExtensionCallError;

// p_args points to p_argument_count values; r_return to a value that the call assigns.
typedef void (*GDExtensionClassMethodCall)(void* p_method_userdata, GDExtensionClassInstancePtr p_instance,
                                           const GDExtensionConstVariantPtr* p_args,
                                           GDExtensionInt p_argument_count, GDExtensionVariantPtr r_return,
                                           GDExtensionCallError* r_error);

typedef enum {
    GDEXTENSION_METHOD_FLAG_NORMAL = 1,
    GDEXTENSION_METHOD_FLAG_EDITOR = 2,
    GDEXTENSION_METHOD_FLAG_CONST = 4,
    GDEXTENSION_METHOD_FLAG_VIRTUAL = 8,
    GDEXTENSION_METHOD_FLAG_VARARG = 16,
    GDEXTENSION_METHOD_FLAG_STATIC = 32,
    GDEXTENSION_METHOD_FLAGS_DEFAULT = GDEXTENSION_METHOD_FLAG_NORMAL,
} GDExtensionClassMethodFlags;

typedef enum {
    GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE,
    GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32,
    GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_FLOAT,
    GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE,
} GDExtensionClassMethodArgumentMetadata;

// One argument or result: its value type (godot::Variant::Type) and, for objects, the class name.
typedef struct {
    int32_t type;
    const char* name;
    const char* class_name;
    int32_t metadata;
} GDExtensionPropertyInfo;

typedef struct {
    const char* name;
    void* method_userdata;
    GDExtensionClassMethodCall call_func;
    uint32_t method_flags;
    GDExtensionBool has_return_value;
    GDExtensionPropertyInfo return_value_info;
    uint32_t argument_count;
    const GDExtensionPropertyInfo* arguments_info;
    // Defaults belong to the last default_argument_count arguments, in argument order.
    uint32_t default_argument_count;
    const GDExtensionConstVariantPtr* default_arguments;
} GDExtensionClassMethodInfo;

// Interface functions, resolved by name through GDExtensionInterfaceGetProcAddress.
typedef void (*GDExtensionInterfaceGetGodotVersion)(GDExtensionGodotVersion* r_version);            // "get_godot_version"
typedef void* (*GDExtensionInterfaceMemAlloc)(size_t p_bytes);                                       // "mem_alloc"
typedef void (*GDExtensionInterfaceMemFree)(void* p_ptr);                                            // "mem_free"
typedef void (*GDExtensionInterfacePrintError)(const char* p_description, const char* p_function,
                                               const char* p_file, int32_t p_line);                  // "print_error"
typedef void (*GDExtensionInterfaceClassdbRegisterExtensionClass)(
    GDExtensionClassLibraryPtr p_library, const char* p_class_name, const char* p_parent_class_name,
    const GDExtensionClassCreationInfo* p_info);                                 // "classdb_register_extension_class"
typedef void (*GDExtensionInterfaceClassdbRegisterExtensionClassMethod)(
    GDExtensionClassLibraryPtr p_library, const char* p_class_name,
    const GDExtensionClassMethodInfo* p_method_info);                     // "classdb_register_extension_class_method"
typedef void (*GDExtensionInterfaceClassdbUnregisterExtensionClass)(
    GDExtensionClassLibraryPtr p_library, const char* p_class_name);   // "classdb_unregister_extension_class"
typedef GDExtensionObjectPtr (*GDExtensionInterfaceClassdbConstructObject)(const char* p_class_name);  // "classdb_construct_object"
typedef void* (*GDExtensionInterfaceClassdbGetClassTag)(const char* p_class_name);           // "classdb_get_class_tag"
typedef void (*GDExtensionInterfaceObjectSetInstance)(GDExtensionObjectPtr p_object, const char* p_class_name,
                                                      GDExtensionClassInstancePtr p_instance);   // "object_set_instance"
typedef void (*GDExtensionInterfaceObjectNotifyPostinitialize)(GDExtensionObjectPtr p_object);  // "object_notify_postinitialize"

#ifdef __cplusplus
}
#endif
