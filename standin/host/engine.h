#pragma once
// The stand-in engine: loads an extension library through its entry point, offers it the
// interface functions by name, keeps the classes and methods it registers, makes and frees
// instances and calls bound methods by name.
//
// One Engine is active at a time: the interface functions are plain C functions and reach it
// through a process-wide pointer.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gdextension_interface.h>

#include <godot_cpp/variant/variant.hpp>

namespace quarn_host {

struct ArgumentInfo {
    std::string name;
    int32_t type = 0;  // godot::Variant::Type
    std::string class_name;
    int32_t metadata = 0;
    bool has_default = false;
    godot::Variant default_value;
};

struct MethodRecord {
    std::string name;
    void* userdata = nullptr;
    GDExtensionClassMethodCall call = nullptr;
    bool is_const = false;
    bool has_return = false;
    int32_t return_type = 0;
    std::string return_class;
    int32_t return_metadata = 0;
    std::vector<ArgumentInfo> arguments;
};

struct ClassRecord {
    std::string name;
    std::string parent;
    GDExtensionClassCreationInfo creation{};
    std::vector<MethodRecord> methods;  // in binding order
    std::map<std::string, size_t> method_index;
};

// An engine object; an extension class's instance is bound to one.
struct EngineObject {
    std::string engine_class;     // the engine class it was made as
    std::string extension_class;  // the extension class bound to it, if any
    void* instance = nullptr;
    int64_t refcount = 0;
    bool postinitialized = false;
};

class Engine {
public:
    struct Options {
        uint32_t major = 4, minor = 5, patch = 0;
        // Interface functions the engine pretends not to have.
        std::vector<std::string> missing_functions;
    };

    Engine();
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens a library file (a bare name is one in the current folder, not a search of the system's
    // library path) and runs its entry point; false with a reason when it cannot be used.
    bool load_library(const std::string& path, std::string& error);
    // Runs an entry point linked into this program (tests). Such an image is never unloaded: a
    // reload keeps what it holds unless fresh_image is given, which reload calls where a loaded
    // library would be unmapped, to stand for a new load of it.
    bool attach(GDExtensionInitializationFunction init, std::string& error, void (*fresh_image)() = nullptr);
    // Initialises levels CORE to EDITOR in order, as at the engine's start. De-initialises, in
    // reverse, the levels the library was initialised at (SCENE and EDITOR after a reload).
    void initialize_levels();
    void deinitialize_levels();
    // Frees every object, de-initialises and closes the library.
    void unload();
    // Reload of the library: instances living across it are freed by the old library and
    // re-created, empty, by the new one on the same engine objects. The old image is de-initialised at
    // the levels it was initialised at; the new one is initialised from the minimum level its entry
    // point asked for up to the level the engine had reached (SCENE and EDITOR for this library, not
    // CORE and SERVERS). The trace tells whether closing the library
    // unmapped its image ("unmapped") or left it in place ("still mapped"), as when the library has
    // made the C library hold it; a new open then finds the old image.
    bool reload(std::string& error);

    // A new object of a registered extension class with one reference, or null.
    EngineObject* create(const std::string& class_name);
    void reference(EngineObject* object);
    // Drops one reference; the last one frees the instance and the object.
    void release(EngineObject* object);

    const ClassRecord* find_class(const std::string& name) const;
    std::vector<std::string> class_names() const;
    // Calls a bound method; missing trailing arguments take the bound defaults. True when the method
    // ran. A call whose argument failed the kit's strict check still runs, but the engine tells the
    // script it failed: then error holds that report (invalid_argument_text) and it is kept in
    // invalid_arguments too.
    bool call(EngineObject* object, const std::string& method, const std::vector<godot::Variant>& args,
              godot::Variant& result, std::string& error);

    int64_t live_allocations() const { return allocations; }
    size_t live_objects() const { return objects.size(); }
    bool loaded() const { return entry != nullptr; }
    // What the engine did, in order ("open RTLD_NOW|RTLD_DEEPBIND", "init 2", "register QuarnWorld",
    // ...), for tests.
    std::vector<std::string> trace;
    // Every error the library reported, as printed on standard error, for tests.
    std::vector<std::string> errors;
    // Every engine class the library asked the tag of, in order, for tests.
    std::vector<std::string> class_tags_asked;
    // Every invalid-argument report of a call that ran, for tests.
    std::vector<std::string> invalid_arguments;
    const Options& options() const { return opts; }

    // --- The interface, reached through the current engine ---
    static Engine* current;
    GDExtensionInterfaceFunctionPtr lookup(const char* name) const;
    void register_class(const char* name, const char* parent, const GDExtensionClassCreationInfo* info);
    void register_method(const char* class_name, const GDExtensionClassMethodInfo* info);
    void unregister_class(const char* name);
    GDExtensionObjectPtr construct_object(const char* engine_class);
    void set_instance(GDExtensionObjectPtr object, const char* class_name, GDExtensionClassInstancePtr instance);
    void notify_postinitialize(GDExtensionObjectPtr object);
    void* mem_alloc(size_t bytes);
    void mem_free(void* p);

private:
    bool run_entry(std::string& error);
    // Brings a reloaded library up to the first engine_levels levels, from its minimum level.
    void initialize_reloaded(int engine_levels);
    void free_instance(EngineObject* object);

    Options opts;
    std::string library_path;
    void* handle = nullptr;
    GDExtensionInitializationFunction entry = nullptr;
    void (*linked_fresh_image)() = nullptr;  // see attach
    GDExtensionInitialization initialization{};
    int lowest_level = 0;        // levels lowest_level .. initialized_levels - 1 are up
    int initialized_levels = 0;
    std::map<std::string, ClassRecord> classes;
    std::vector<std::unique_ptr<EngineObject>> objects;
    int64_t allocations = 0;
};

// The engine's report of a call whose argument (0-based) has a type the parameter does not take.
std::string invalid_argument_text(const std::string& method, const std::string& base, size_t argument,
                                  godot::Variant::Type given, godot::Variant::Type expected);

// Type name shown to scripts: the value type, or the class for an object.
std::string type_name(int32_t type, const std::string& class_name);

}  // namespace quarn_host
