/*
 * Connects the library to the engine at load. InitObject::init resolves the engine functions the
 * kit uses into internal::interface, checks the engine version, clears the previous session's
 * class record and gives the engine initialize_level and deinitialize_level. The InitObject
 * setters only store into init_state. The minimum level is copied out during init(), while the two
 * callbacks are read at each level the engine enters. Going up, current_level is set before the
 * user's initializer runs; going down, the user's terminator runs before the kit withdraws that
 * level's classes.
 */
#include "godot_cpp/godot.hpp"

#include <cstdio>
#include <string>
#include <type_traits>

#include "godot_cpp/classes/wrapped.hpp"
#include "godot_cpp/core/class_db.hpp"
#include "internal.hpp"

namespace godot {
namespace internal {

Interface interface;
// A thread-local object with a destructor would have the C library keep the image mapped until the
// thread ends, so that unloading the library would unload nothing.
static_assert(std::is_trivially_destructible_v<ExtensionConstruction>);
thread_local ExtensionConstruction extension_construction;

// Before a successful init(), and after a failed one, print_error is null, so messages go to
// standard error.
void report_error(const char* p_message, const char* p_function) {
    if (interface.print_error) {
        interface.print_error(p_message, p_function, __FILE__, __LINE__);
    } else {
        std::fprintf(stderr, "ERROR: %s: %s\n", p_function, p_message);
    }
}

namespace {
// These fields survive a reload while the image stays mapped; init() resets only
// engine_classes_attached.
struct InitState {
    GDExtensionBinding::Callback initializer = nullptr;
    GDExtensionBinding::Callback terminator = nullptr;
    ModuleInitializationLevel minimum_level = MODULE_INITIALIZATION_LEVEL_CORE;
    std::vector<void*> engine_class_tags;
    bool engine_classes_attached = false;  // since the entry point last ran
};
InitState init_state;

void initialize_level(void* /*userdata*/, GDExtensionInitializationLevel p_level) {
    // Set before the user's callback so that register_with_engine stamps the classes registered in
    // it with this level.
    ClassDB::current_level = int(p_level);
    // Attach to the engine classes the library announced at load, at the first level met: a reloaded
    // library starts at its minimum level and never meets CORE.
    if (!init_state.engine_classes_attached) {
        init_state.engine_classes_attached = true;
        init_state.engine_class_tags.clear();
        // A missing class is reported, but its null tag is still stored, keeping each tag at the
        // position of its announced name.
        for (const char* name : announced_engine_classes()) {
            void* tag = interface.classdb_get_class_tag(name);
            if (!tag) report_error((std::string("the engine has no class ") + name).c_str(), "initialize_level");
            init_state.engine_class_tags.push_back(tag);
        }
    }
    if (init_state.initializer) init_state.initializer(ModuleInitializationLevel(p_level));
}

void deinitialize_level(void* /*userdata*/, GDExtensionInitializationLevel p_level) {
    ClassDB::current_level = int(p_level);
    // The user's terminator runs while its classes are still registered; ClassDB::deinitialize
    // then withdraws every class registered at this level.
    if (init_state.terminator) init_state.terminator(ModuleInitializationLevel(p_level));
    ClassDB::deinitialize(int(p_level));
}

template <class F>
bool resolve(GDExtensionInterfaceGetProcAddress p_lookup, const char* p_name, F& r_function) {
    // On failure r_function stays null and the report goes to standard error, since print_error
    // may not be resolved yet.
    r_function = reinterpret_cast<F>(p_lookup(p_name));
    if (!r_function) {
        std::fprintf(stderr, "ERROR: cannot load the extension: the engine's interface lacks '%s'\n", p_name);
        return false;
    }
    return true;
}
}  // namespace

}  // namespace internal

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                           GDExtensionClassLibraryPtr p_library,
                                           GDExtensionInitialization* r_initialization)
    : get_proc_address(p_get_proc_address), library(p_library), initialization(r_initialization) {}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
    internal::init_state.initializer = p_init;
}

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
    internal::init_state.terminator = p_terminate;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
    internal::init_state.minimum_level = p_level;
}

GDExtensionBool GDExtensionBinding::InitObject::init() const {
    using internal::resolve;
    // Emptied first, so a failed init leaves every function null: report_error falls back to
    // standard error and register_with_engine refuses.
    internal::interface = internal::Interface{};
    if (!get_proc_address || !initialization) return false;

    // Lookups go into a local, copied out only after every lookup and the version check pass, so
    // the global is never half filled.
    internal::Interface found;
    if (!resolve(get_proc_address, "get_godot_version", found.get_godot_version)) return false;
    GDExtensionGodotVersion version{};
    found.get_godot_version(&version);
    // Only major and minor count: with 4.5 required, 4.4 and 3.9 are refused, while 4.5.0 and 5.0
    // pass.
    if (version.major < required_major || (version.major == required_major && version.minor < required_minor)) {
        std::fprintf(stderr,
                     "ERROR: cannot load the extension: it needs engine %u.%u or later, this engine is %u.%u.%u\n",
                     required_major, required_minor, version.major, version.minor, version.patch);
        return false;
    }
    // Because ok comes second in each &&, every lookup runs even after one fails, so every missing
    // function is reported.
    bool ok = resolve(get_proc_address, "mem_alloc", found.mem_alloc);
    ok = resolve(get_proc_address, "mem_free", found.mem_free) && ok;
    ok = resolve(get_proc_address, "print_error", found.print_error) && ok;
    ok = resolve(get_proc_address, "classdb_register_extension_class", found.classdb_register_extension_class) && ok;
    ok = resolve(get_proc_address, "classdb_register_extension_class_method",
                 found.classdb_register_extension_class_method) && ok;
    ok = resolve(get_proc_address, "classdb_unregister_extension_class", found.classdb_unregister_extension_class) &&
         ok;
    ok = resolve(get_proc_address, "classdb_construct_object", found.classdb_construct_object) && ok;
    ok = resolve(get_proc_address, "classdb_get_class_tag", found.classdb_get_class_tag) && ok;
    ok = resolve(get_proc_address, "object_set_instance", found.object_set_instance) && ok;
    ok = resolve(get_proc_address, "object_notify_postinitialize", found.object_notify_postinitialize) && ok;
    if (!ok) return false;

    found.library = library;
    internal::interface = found;
    // Clears any earlier session's class record, and the next line makes the first level met
    // attach to the engine classes again.
    ClassDB::forget_registrations();
    internal::init_state.engine_classes_attached = false;
    // The minimum level is read here, so set_minimum_library_initialization_level takes effect
    // only when called before init().
    initialization->minimum_initialization_level =
        GDExtensionInitializationLevel(internal::init_state.minimum_level);
    initialization->userdata = nullptr;
    initialization->initialize = &internal::initialize_level;
    initialization->deinitialize = &internal::deinitialize_level;
    return true;
}

}  // namespace godot
