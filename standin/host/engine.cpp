/*
 * Hosts one extension library at a time for tests. It opens a library file or takes a linked-in
 * entry point, runs that entry point with a lookup of interface functions, and steps the library
 * through its initialisation levels. The plain C interface functions reach the active Engine
 * through Engine::current, which the constructors and most public methods set to this engine
 * before calling into the library. Classes and methods the library registers are kept as records;
 * create, call and release use them to make instances, call bound methods with defaults filled in,
 * and free them. Each step is appended to trace so tests can check the order of events.
 */
#include "engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quarn_host {

// Set by both constructors and by most methods that call into the library, and cleared only by the
// destructor of the engine it points at. While no engine lives, mem_alloc and mem_free fall back
// to the C heap.
Engine* Engine::current = nullptr;

namespace {

// The engine classes the stand-in knows, with their parents.
const std::map<std::string, std::string>& engine_classes() {
    // Each engine class name mapped to its parent, with an empty parent for the root.
    // register_class takes a parent only from here or from extension classes already registered,
    // and construct_object builds only the classes listed here. The address of a key also serves
    // as that class's tag.
    static const std::map<std::string, std::string> table = {
        {"Object", ""},         {"ClassDB", "Object"},  {"RefCounted", "Object"}, {"Resource", "RefCounted"},
        {"Mesh", "Resource"},   {"ArrayMesh", "Mesh"},  {"Image", "Resource"},
    };
    return table;
}

// How the engine opens a library: its own dependencies bind ahead of the program's symbols, so a
// library never picks up a same-named function of the program that loads it. AddressSanitizer's
// runtime refuses RTLD_DEEPBIND (it aborts the open), so sanitizer builds open without it, as the
// engine's own sanitizer builds do.
#ifdef QUARN_HOST_OPEN_WITHOUT_DEEPBIND
constexpr int kOpenFlags = RTLD_NOW;
// The trace text names the flags actually passed, so a test can tell which kind of open ran.
constexpr const char* kOpenTrace = "open RTLD_NOW";
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_DEEPBIND;
constexpr const char* kOpenTrace = "open RTLD_NOW|RTLD_DEEPBIND";
#endif

// Formats the options as major.minor.patch, for example "4.5.0" for the default Options. It is
// used in the version reply and in run_entry's refusal message.
std::string version_text(const Engine::Options& o) {
    return std::to_string(o.major) + "." + std::to_string(o.minor) + "." + std::to_string(o.patch);
}

extern "C" {

// The text lives in a function-local static, so the string pointer handed back stays valid after
// this call returns.
void iface_get_godot_version(GDExtensionGodotVersion* r_version) {
    static std::string text;
    const Engine::Options& o = Engine::current->options();
    text = version_text(o);
    r_version->major = o.major;
    r_version->minor = o.minor;
    r_version->patch = o.patch;
    r_version->string = text.c_str();
}
// Memory stays usable after the engine is gone (objects a test keeps beyond its engine).
void* iface_mem_alloc(size_t bytes) {
    // Inside an engine the allocation is counted by Engine::mem_alloc; outside one it goes
    // straight to malloc. Either way a zero-byte request is asked for as one byte.
    return Engine::current ? Engine::current->mem_alloc(bytes) : std::malloc(bytes ? bytes : 1);
}
void iface_mem_free(void* p) {
    if (Engine::current) {
        Engine::current->mem_free(p);
    } else {
        std::free(p);
    }
}
// As the engine's console prints an error: the message, then where it was raised; the engine keeps it.
void print_engine_error(Engine* engine, const std::string& description, const char* function) {
    // For description "bad" and function "f" this prints "ERROR: bad" and then "   at: f". A null
    // function leaves nothing after "at: ". The text is kept in errors only when an engine is
    // given.
    const std::string text = "ERROR: " + description + "\n   at: " + (function ? function : "");
    std::fprintf(stderr, "%s\n", text.c_str());
    if (engine) engine->errors.push_back(text);
}
void iface_print_error(const char* description, const char* function, const char* /*file*/, int32_t /*line*/) {
    // The file and line are dropped. A null description prints as empty.
    print_engine_error(Engine::current, description ? description : "", function);
}
void iface_register_class(GDExtensionClassLibraryPtr, const char* name, const char* parent,
                          const GDExtensionClassCreationInfo* info) {
    Engine::current->register_class(name, parent, info);
}
void iface_register_method(GDExtensionClassLibraryPtr, const char* class_name, const GDExtensionClassMethodInfo* info) {
    Engine::current->register_method(class_name, info);
}
void iface_unregister_class(GDExtensionClassLibraryPtr, const char* name) { Engine::current->unregister_class(name); }
GDExtensionObjectPtr iface_construct_object(const char* engine_class) {
    return Engine::current->construct_object(engine_class);
}
// Every asked name is recorded, unknown ones too. The tag is the address of the name's key in the
// static table, so the same name always gets the same tag. Unknown names get null, and tags can be
// looked up with no engine current.
void* iface_get_class_tag(const char* name) {
    if (Engine::current) Engine::current->class_tags_asked.push_back(name ? name : "");
    auto it = engine_classes().find(name ? name : "");
    return it == engine_classes().end() ? nullptr : const_cast<std::string*>(&it->first);
}
void iface_set_instance(GDExtensionObjectPtr object, const char* class_name, GDExtensionClassInstancePtr instance) {
    Engine::current->set_instance(object, class_name, instance);
}
void iface_notify_postinitialize(GDExtensionObjectPtr object) { Engine::current->notify_postinitialize(object); }

// Handed to the entry point; the library fetches every other interface function by name through
// it.
GDExtensionInterfaceFunctionPtr iface_lookup(const char* name) { return Engine::current->lookup(name); }

}  // extern "C"

}  // namespace

// Example: OBJECT with class "Mesh" gives "Mesh". OBJECT with an empty class, or any other type,
// gives the Variant type name.
std::string type_name(int32_t type, const std::string& class_name) {
    if (type == godot::Variant::OBJECT && !class_name.empty()) return class_name;
    return godot::Variant::get_type_name(godot::Variant::Type(type));
}

Engine::Engine() { current = this; }

Engine::Engine(Options options) : opts(std::move(options)) { current = this; }

// Unloading runs while current can still be this engine, so interface calls made from the
// library's free and deinitialise callbacks reach it. Only then is current cleared, and only if it
// still points here, so an engine made later keeps its pointer.
Engine::~Engine() {
    unload();
    if (current == this) current = nullptr;
}

// Eleven interface functions are offered by name; any other name gets null.
GDExtensionInterfaceFunctionPtr Engine::lookup(const char* name) const {
    static const std::map<std::string, GDExtensionInterfaceFunctionPtr> table = {
        {"get_godot_version", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_get_godot_version)},
        {"mem_alloc", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_mem_alloc)},
        {"mem_free", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_mem_free)},
        {"print_error", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_print_error)},
        {"classdb_register_extension_class", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_register_class)},
        {"classdb_register_extension_class_method",
         reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_register_method)},
        {"classdb_unregister_extension_class",
         reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_unregister_class)},
        {"classdb_construct_object", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_construct_object)},
        {"classdb_get_class_tag", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_get_class_tag)},
        {"object_set_instance", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_set_instance)},
        {"object_notify_postinitialize",
         reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&iface_notify_postinitialize)},
    };
    if (!name) return nullptr;
    // A name listed in missing_functions gets null even though the table has it, so a test can see
    // how the library copes without that function.
    if (std::find(opts.missing_functions.begin(), opts.missing_functions.end(), name) != opts.missing_functions.end()) {
        return nullptr;
    }
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

// Any earlier library is unloaded first, since only one is held at a time. The open is traced
// before it is tried, so a failed open still shows in trace.
bool Engine::load_library(const std::string& path, std::string& error) {
    unload();
    trace.push_back(kOpenTrace);
    // dlopen looks a name without a slash up on the system's library path; the engine, and --lib, mean a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle = dlopen(file.c_str(), kOpenFlags);
    if (!handle) {
        error = std::string("cannot open library: ") + dlerror();
        return false;
    }
    // The entry point is always looked up under this one symbol name. The same name is used again
    // by reload.
    void* symbol = dlsym(handle, "quarn_library_init");
    if (!symbol) {
        error = "the library has no entry point quarn_library_init";
        dlclose(handle);
        handle = nullptr;
        return false;
    }
    library_path = file;  // a reload opens the same file
    entry = reinterpret_cast<GDExtensionInitializationFunction>(symbol);
    // On a refusal the handle is closed and entry cleared, so a failed load leaves nothing loaded.
    if (!run_entry(error)) {
        entry = nullptr;
        dlclose(handle);
        handle = nullptr;
        return false;
    }
    return true;
}

// There is no handle here. fresh_image is kept for reload, which calls it in place of reopening a
// file.
bool Engine::attach(GDExtensionInitializationFunction init, std::string& error, void (*fresh_image)()) {
    unload();
    entry = init;
    linked_fresh_image = fresh_image;
    if (!run_entry(error)) {
        entry = nullptr;
        return false;
    }
    return true;
}

// initialization is zeroed before the entry point fills it, so no callback from an earlier library
// can survive a refusal. The engine pointer is passed as the library token.
bool Engine::run_entry(std::string& error) {
    current = this;
    initialization = GDExtensionInitialization{};
    trace.push_back("entry");
    // The token only identifies the library to the engine; the stand-in loads one at a time.
    if (!entry(&iface_lookup, this, &initialization)) {
        error = "the library refused to load on this engine (" + version_text(opts) + ")";
        return false;
    }
    // The library must supply both callbacks and a minimum level below
    // GDEXTENSION_MAX_INITIALIZATION_LEVEL. A minimum equal to MAX is refused.
    if (!initialization.initialize || !initialization.deinitialize ||
        initialization.minimum_initialization_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
        error = "the library filled in no usable initialisation";
        return false;
    }
    return true;
}

// Resumes from initialized_levels, so a second call repeats no level. Levels run upward from there
// to MAX - 1, one callback each.
void Engine::initialize_levels() {
    current = this;
    while (entry && initialized_levels < GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
        const int level = initialized_levels;
        trace.push_back("init " + std::to_string(level));
        initialization.initialize(initialization.userdata, GDExtensionInitializationLevel(level));
        ++initialized_levels;
    }
}

// Example: minimum 2 and engine_levels 4 give first = 2, so levels 2 and 3 are initialised and
// lowest_level becomes 2. If the minimum is above engine_levels, first equals engine_levels and no
// level runs.
void Engine::initialize_reloaded(int engine_levels) {
    current = this;
    // The engine is already past the levels below the library's minimum, so a reloaded library
    // meets only the levels from its minimum up to the engine's.
    const int first = std::min(int(initialization.minimum_initialization_level), engine_levels);
    for (int level = first; entry && level < engine_levels; ++level) {
        trace.push_back("init " + std::to_string(level));
        initialization.initialize(initialization.userdata, GDExtensionInitializationLevel(level));
    }
    // Only a library that is still loaded has its levels recorded.
    if (entry) {
        lowest_level = first;
        initialized_levels = engine_levels;
    }
}

// Example: lowest_level 2 and initialized_levels 4 deinitialise 3, then 2. Both counters are reset
// afterwards even with no entry, so the next load starts from level 0.
void Engine::deinitialize_levels() {
    current = this;
    // Only the levels this image was initialised at: a reloaded one never met those below its minimum.
    while (entry && initialized_levels > lowest_level) {
        const int level = --initialized_levels;
        trace.push_back("deinit " + std::to_string(level));
        initialization.deinitialize(initialization.userdata, GDExtensionInitializationLevel(level));
    }
    initialized_levels = 0;
    lowest_level = 0;
}

// Order matters. Instances are freed while the library's free callbacks are still registered and
// mapped; then levels are deinitialised and classes forgotten; only then is the image closed.
// Clearing objects destroys every EngineObject, so pointers from create become invalid.
void Engine::unload() {
    current = this;
    for (auto& object : objects) free_instance(object.get());
    objects.clear();
    deinitialize_levels();
    classes.clear();
    if (handle) dlclose(handle);
    handle = nullptr;
    entry = nullptr;
    linked_fresh_image = nullptr;
}

// Unlike unload, the EngineObjects stay so their instances can be re-created. Only their old
// instances are freed, by the old library.
bool Engine::reload(std::string& error) {
    current = this;
    if (!entry) {
        error = "no library is loaded";
        return false;
    }
    trace.push_back("reload");
    // Captured before deinitialize_levels resets the counter to 0; the new image is brought back
    // up to this level.
    const int engine_levels = initialized_levels;
    for (auto& object : objects) free_instance(object.get());
    deinitialize_levels();
    // Cleared because the new image registers its classes again while its levels are initialised.
    classes.clear();
    if (handle) {
        const std::string path = library_path;
        dlclose(handle);
        handle = nullptr;
        // The probe asks with the flags of the real open: a sanitizer build must not ask with
        // RTLD_DEEPBIND either.
        if (void* kept = dlopen(path.c_str(), kOpenFlags | RTLD_NOLOAD)) {
            trace.push_back("still mapped");
            dlclose(kept);
        } else {
            trace.push_back("unmapped");
        }
        trace.push_back(kOpenTrace);
        handle = dlopen(path.c_str(), kOpenFlags);
        if (!handle) {
            entry = nullptr;
            error = std::string("cannot open library: ") + dlerror();
            return false;
        }
        // If the symbol is missing, entry stays null, so loaded() reports false while the handle
        // stays open until the next unload.
        entry = reinterpret_cast<GDExtensionInitializationFunction>(dlsym(handle, "quarn_library_init"));
        if (!entry) {
            error = "the library has no entry point quarn_library_init";
            return false;
        }
    } else if (linked_fresh_image) {
        linked_fresh_image();
        trace.push_back("unmapped");
    } else {
        trace.push_back("still mapped");
    }
    if (!run_entry(error)) {
        entry = nullptr;
        return false;
    }
    initialize_reloaded(engine_levels);
    // extension_class is cleared first so the new library's set_instance binds it again. An object
    // whose class was not re-registered, or has no recreate function, keeps no class and no
    // instance, and calls on it then fail with "no instance".
    for (auto& object : objects) {
        const std::string cls = object->extension_class;
        object->extension_class.clear();
        auto it = classes.find(cls);
        if (it == classes.end() || !it->second.creation.recreate_instance_func) continue;
        trace.push_back("recreate " + cls);
        it->second.creation.recreate_instance_func(it->second.creation.class_userdata, object.get());
    }
    return true;
}

// The free callback runs only if the class is still known and supplies one. instance is cleared
// either way, so a second free of the same object does nothing.
void Engine::free_instance(EngineObject* object) {
    if (!object->instance) return;
    auto it = classes.find(object->extension_class);
    if (it != classes.end() && it->second.creation.free_instance_func) {
        trace.push_back("free " + object->extension_class);
        it->second.creation.free_instance_func(it->second.creation.class_userdata, object->instance);
    }
    object->instance = nullptr;
}

// Passing true asks the library to send the postinitialize notification. The instance is accepted
// only if set_instance bound it to this very class. Objects made by construct_object start at
// refcount 0, so it is set to 1 here.
EngineObject* Engine::create(const std::string& class_name) {
    current = this;
    auto it = classes.find(class_name);
    if (it == classes.end() || !it->second.creation.create_instance_func || it->second.creation.is_abstract) {
        return nullptr;
    }
    trace.push_back("create " + class_name);
    auto* object = static_cast<EngineObject*>(
        it->second.creation.create_instance_func(it->second.creation.class_userdata, true));
    if (!object || object->extension_class != class_name || !object->instance) return nullptr;
    object->refcount = 1;
    return object;
}

void Engine::reference(EngineObject* object) {
    if (object) ++object->refcount;
}

// Null is ignored, and only the drop to zero frees. Erasing the object from objects destroys it,
// so the caller's pointer is invalid afterwards.
void Engine::release(EngineObject* object) {
    current = this;
    if (!object || --object->refcount > 0) return;
    free_instance(object);
    objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == object; }),
                  objects.end());
}

const ClassRecord* Engine::find_class(const std::string& name) const {
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : &it->second;
}

std::vector<std::string> Engine::class_names() const {
    std::vector<std::string> names;
    for (const auto& c : classes) names.push_back(c.first);
    return names;
}

bool Engine::call(EngineObject* object, const std::string& method, const std::vector<godot::Variant>& args,
                  godot::Variant& result, std::string& error) {
    current = this;
    if (!object || !object->instance) {
        error = "no instance";
        return false;
    }
    const ClassRecord* cls = find_class(object->extension_class);
    // A default-constructed iterator is never compared when cls is null, since that case is tested
    // first.
    const auto it = cls ? cls->method_index.find(method) : std::map<std::string, size_t>::const_iterator();
    if (!cls || it == cls->method_index.end()) {
        error = "no bound method \"" + method + "\"";
        return false;
    }
    const MethodRecord& m = cls->methods[it->second];
    // Example: a method with 3 arguments, the last one defaulted. 1 argument fails with "missing
    // argument" for the second. 2 arguments run with the bound default appended. 4 arguments fail
    // with "takes 3 arguments".
    if (args.size() > m.arguments.size()) {
        error = method + " takes " + std::to_string(m.arguments.size()) + " arguments";
        return false;
    }
    std::vector<godot::Variant> full = args;
    for (size_t i = args.size(); i < m.arguments.size(); ++i) {
        if (!m.arguments[i].has_default) {
            error = "missing argument \"" + m.arguments[i].name + "\" of " + method;
            return false;
        }
        full.push_back(m.arguments[i].default_value);
    }
    // full is not resized after this, so the pointers into it stay valid for the call.
    std::vector<GDExtensionConstVariantPtr> pointers;
    for (const godot::Variant& v : full) pointers.push_back(&v);
    GDExtensionCallError call_error{GDEXTENSION_CALL_OK, 0, 0};
    result = godot::Variant();
    m.call(m.userdata, object->instance, pointers.data(), GDExtensionInt(pointers.size()), &result, &call_error);
    // An invalid argument still counts as a run call, so true is returned with the report in
    // error. An argument index outside full falls through to the generic failure text below.
    if (call_error.error == GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT && call_error.argument >= 0 &&
        size_t(call_error.argument) < full.size()) {
        error = invalid_argument_text(method, cls->name, size_t(call_error.argument),
                                      full[size_t(call_error.argument)].get_type(),
                                      godot::Variant::Type(call_error.expected));
        invalid_arguments.push_back(error);
        return true;
    }
    if (call_error.error != GDEXTENSION_CALL_OK) {
        error = "call of " + method + " failed (error " + std::to_string(int(call_error.error)) + ")";
        return false;
    }
    return true;
}

std::string invalid_argument_text(const std::string& method, const std::string& base, size_t argument,
                                  godot::Variant::Type given, godot::Variant::Type expected) {
    // The argument index is shown 1-based: argument 0 prints as "argument 1".
    return "Invalid type in function '" + method + "' in base '" + base + "'. Cannot convert argument " +
           std::to_string(argument + 1) + " from " + godot::Variant::get_type_name(given) + " to " +
           godot::Variant::get_type_name(expected) + ".";
}

namespace {
// A refusal of the engine's class database, reported as any engine error.
void refuse(Engine& engine, const std::string& text, const char* where) { print_engine_error(&engine, text, where); }
}  // namespace

// A class the engine already has is refused, and the one it has is kept with its methods.
void Engine::register_class(const char* name, const char* parent, const GDExtensionClassCreationInfo* info) {
    // Checks run in order: name and info present, name not taken by an extension or engine class,
    // then parent known. A parent must therefore be registered before its children. The creation
    // info struct is copied, but the pointers it holds are not followed.
    const std::string n = name ? name : "";
    const std::string p = parent ? parent : "";
    const char* where = "ClassDB::register_extension_class";
    if (n.empty() || !info) {
        refuse(*this, "Attempt to register an extension class without a name or creation info.", where);
        return;
    }
    if (classes.count(n) || engine_classes().count(n)) {
        refuse(*this, "Attempt to register extension class '" + n + "', which appears to be already registered.",
               where);
        return;
    }
    if (!engine_classes().count(p) && !classes.count(p)) {
        refuse(*this, "Attempt to register extension class '" + n + "' with unknown parent class '" + p + "'.",
               where);
        return;
    }
    ClassRecord record;
    record.name = n;
    record.parent = p;
    record.creation = *info;
    classes[n] = std::move(record);
    trace.push_back("register " + n);
}

// A method whose name is already bound is refused, and the first binding stays. More defaults than
// arguments is refused, which keeps first_default from wrapping below zero.
void Engine::register_method(const char* class_name, const GDExtensionClassMethodInfo* info) {
    const char* where = "ClassDB::register_extension_class_method";
    auto it = classes.find(class_name ? class_name : "");
    if (it == classes.end() || !info || !info->name || !info->call_func) {
        refuse(*this, std::string("Attempt to bind a method to unknown extension class '") +
                          (class_name ? class_name : "") + "'.", where);
        return;
    }
    ClassRecord& cls = it->second;
    if (cls.method_index.count(info->name)) {
        refuse(*this, std::string("Method '") + info->name + "' of '" + cls.name + "' is already bound.", where);
        return;
    }
    if (info->default_argument_count > info->argument_count) {
        refuse(*this, std::string("Method '") + info->name + "' has more default values than arguments.", where);
        return;
    }
    MethodRecord m;
    m.name = info->name;
    m.userdata = info->method_userdata;
    m.call = info->call_func;
    m.is_const = (info->method_flags & GDEXTENSION_METHOD_FLAG_CONST) != 0;
    m.has_return = info->has_return_value != 0;
    if (m.has_return) {
        m.return_type = info->return_value_info.type;
        m.return_class = info->return_value_info.class_name ? info->return_value_info.class_name : "";
        m.return_metadata = info->return_value_info.metadata;
    }
    // Defaults fill the trailing arguments. Example: 3 arguments with 1 default give first_default
    // 2, so argument 2 takes default_arguments[0].
    const uint32_t first_default = info->argument_count - info->default_argument_count;
    for (uint32_t i = 0; i < info->argument_count; ++i) {
        const GDExtensionPropertyInfo& a = info->arguments_info[i];
        ArgumentInfo arg;
        arg.name = a.name ? a.name : "";
        arg.type = a.type;
        arg.class_name = a.class_name ? a.class_name : "";
        arg.metadata = a.metadata;
        if (i >= first_default) {
            arg.has_default = true;
            arg.default_value = *static_cast<const godot::Variant*>(info->default_arguments[i - first_default]);
        }
        m.arguments.push_back(std::move(arg));
    }
    // The index is taken before the push, so it is the new method's position in methods.
    cls.method_index[m.name] = cls.methods.size();
    cls.methods.push_back(std::move(m));
}

void Engine::unregister_class(const char* name) {
    const std::string n = name ? name : "";
    if (!classes.erase(n)) {
        refuse(*this, "Attempt to unregister extension class '" + n + "', which is not registered.",
               "ClassDB::unregister_extension_class");
        return;
    }
    // Traced only on success, so a refused unregister shows only in errors.
    trace.push_back("unregister " + n);
}

GDExtensionObjectPtr Engine::construct_object(const char* engine_class) {
    const std::string n = engine_class ? engine_class : "";
    if (!engine_classes().count(n)) {
        std::fprintf(stderr, "ERROR: no engine class \"%s\"\n", n.c_str());
        std::abort();  // the kit relies on getting an object; the real engine would crash too
    }
    // The engine owns the object through objects. Only engine_class is set here; the extension
    // class and instance come later through set_instance.
    auto object = std::make_unique<EngineObject>();
    object->engine_class = n;
    objects.push_back(std::move(object));
    return objects.back().get();
}

void Engine::set_instance(GDExtensionObjectPtr object, const char* class_name, GDExtensionClassInstancePtr instance) {
    auto* o = static_cast<EngineObject*>(object);
    // No check is made on the object. create later compares extension_class against the class it
    // asked for.
    o->extension_class = class_name ? class_name : "";
    o->instance = instance;
}

void Engine::notify_postinitialize(GDExtensionObjectPtr object) {
    static_cast<EngineObject*>(object)->postinitialized = true;
}

void* Engine::mem_alloc(size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    // Only successful allocations are counted, so live_allocations is the balance of allocations
    // and frees made through this engine.
    if (p) ++allocations;
    return p;
}

void Engine::mem_free(void* p) {
    // Freeing null is not counted, which keeps the balance exact.
    if (!p) return;
    --allocations;
    std::free(p);
}

}  // namespace quarn_host
