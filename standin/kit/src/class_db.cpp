/*
 * Keeps the kit's record of registered extension classes and their bound methods, and passes each
 * registration on to the engine. register_with_engine records a class under the current
 * initialisation level. add_method attaches a MethodBind to a recorded class and sends its
 * description, and MethodBind::call is what the engine calls back for that method. deinitialize
 * withdraws one level's classes, newest first, and forget_registrations drops the whole record at
 * a fresh load. The methods of a replaced or forgotten record move to the unlisted list rather
 * than being freed.
 */
#include "godot_cpp/core/class_db.hpp"

#include <map>
#include <string>

#include "class_table.hpp"
#include "internal.hpp"

namespace godot {

// It is -1 until the engine enters a level, and forget_registrations sets it back to -1;
// register_with_engine stamps it on each class so that deinitialize can pick that level's classes.
int ClassDB::current_level = -1;

namespace internal {
// A function-local static, so the table exists on first use whatever the order of static
// initialisation.
ClassTable& class_table() {
    static ClassTable table;
    return table;
}
}  // namespace internal

namespace {
std::map<std::string, ClassDB::ClassInfo>& class_table() { return internal::class_table().classes; }

// The argument name and class pointers point into p_bind's own strings, and method_userdata is
// p_bind itself, so the bind must outlive its registration; the engine's calls come back through
// call_func to MethodBind::call.
void send_method(const std::string& p_class, const MethodBind& p_bind) {
    std::vector<GDExtensionPropertyInfo> args = p_bind.arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        args[i].name = p_bind.argument_names[i].c_str();
        args[i].class_name = p_bind.argument_classes[i].c_str();
    }
    std::vector<GDExtensionConstVariantPtr> defaults;
    for (const Variant& v : p_bind.defaults) defaults.push_back(&v);
    GDExtensionClassMethodInfo info{};
    info.name = p_bind.name.c_str();
    info.method_userdata = const_cast<MethodBind*>(&p_bind);
    // A capture-less lambda converts to the plain function pointer the interface expects; it casts
    // the userdata back to the MethodBind and the return slot to a Variant.
    info.call_func = [](void* p_method_userdata, GDExtensionClassInstancePtr p_instance,
                        const GDExtensionConstVariantPtr* p_args, GDExtensionInt p_count,
                        GDExtensionVariantPtr r_return, GDExtensionCallError* r_error) {
        static_cast<const MethodBind*>(p_method_userdata)
            ->call(p_instance, p_args, p_count, *static_cast<Variant*>(r_return), *r_error);
    };
    info.method_flags = GDEXTENSION_METHOD_FLAG_NORMAL | (p_bind.is_const ? GDEXTENSION_METHOD_FLAG_CONST : 0);
    info.has_return_value = p_bind.has_result;
    info.return_value_info = p_bind.result;
    info.return_value_info.name = "";
    info.return_value_info.class_name = p_bind.result_class.c_str();
    info.argument_count = uint32_t(args.size());
    info.arguments_info = args.data();
    info.default_argument_count = uint32_t(defaults.size());
    info.default_arguments = defaults.data();
    internal::interface.classdb_register_extension_class_method(internal::interface.library, p_class.c_str(), &info);
}
}  // namespace

// Missing trailing arguments come from defaults: with 3 parameters and 1 default, first_default is
// 2, so 2 or 3 arguments are accepted, and a call with 2 reads the third from defaults[0].
void MethodBind::call(GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr* p_args,
                      GDExtensionInt p_count, Variant& r_result, GDExtensionCallError& r_error) const {
    const int64_t count = int64_t(arguments.size());
    const int64_t first_default = count - int64_t(defaults.size());
    r_error = GDExtensionCallError{GDEXTENSION_CALL_OK, 0, 0};
    // A null instance is reported before the counts are checked, and r_result is left untouched.
    if (!p_instance) {
        r_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
        return;
    }
    if (p_count > count) {
        r_error = GDExtensionCallError{GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0, int32_t(count)};
        return;
    }
    if (p_count < first_default) {
        // As with too many, the report names the method's whole parameter count, defaulted ones included.
        r_error = GDExtensionCallError{GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, int32_t(count)};
        return;
    }
    std::vector<const Variant*> args(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        args[size_t(i)] = i < p_count ? static_cast<const Variant*>(p_args[i]) : &defaults[size_t(i - first_default)];
    }
    // Each argument is checked as it is read (VariantCasterAndValidate); the method runs all the
    // same, with the values read by the Variant's rules.
    r_result = invoke(p_instance, args.data(), r_error);
}

// Looks the class up by the name's UTF-8 text; null when there is no record, either because it was
// never registered or because it was withdrawn.
const ClassDB::ClassInfo* ClassDB::find_class(const StringName& p_name) {
    auto it = class_table().find(p_name.string().utf8().str());
    return it == class_table().end() ? nullptr : &it->second;
}

bool ClassDB::register_with_engine(const StringName& p_name, const StringName& p_parent,
                                   const GDExtensionClassCreationInfo& p_creation) {
    // A registration before init() has resolved the interface, or after a failed init(), is
    // refused, because init() empties the interface first.
    if (!internal::interface.classdb_register_extension_class) {
        internal::report_error("the library is not initialised", "ClassDB::register_class");
        return false;
    }
    internal::ClassTable& table = internal::class_table();
    ClassInfo info;
    info.name = p_name.string().utf8().str();
    info.parent = p_parent.string().utf8().str();
    info.level = current_level;
    // Registering a name again replaces its record, and the new record starts with no methods; the
    // old MethodBinds move to unlisted because the engine's class may still call them.
    if (auto old = table.classes.find(info.name); old != table.classes.end()) {
        for (auto& m : old->second.methods) table.unlisted.push_back(std::move(m));
    }
    ClassInfo& stored = table.classes[info.name] = std::move(info);
    // A second registration of a name adds a second entry to order, and both entries share the one
    // record; deinitialize relies on this.
    table.order.push_back(stored.name);
    internal::interface.classdb_register_extension_class(internal::interface.library, stored.name.c_str(),
                                                         stored.parent.c_str(), &p_creation);
    return true;
}

// True only the first time a name is seen while the image stays mapped: neither deinitialize nor
// forget_registrations clears bound.
bool ClassDB::first_binding(const StringName& p_name) {
    return internal::class_table().bound.insert(p_name.string().utf8().str()).second;
}

MethodBind* ClassDB::add_method(const StringName& p_class, std::unique_ptr<MethodBind> p_bind,
                                const MethodDefinition& p_definition, std::vector<Variant> p_defaults) {
    // The name is set first so that the error reports below can name the method; on either failure
    // p_bind is destroyed with its unique_ptr and null is returned.
    p_bind->name = p_definition.name.string().utf8().str();
    auto it = class_table().find(p_class.string().utf8().str());
    if (it == class_table().end()) {
        internal::report_error(("method " + p_bind->name + " bound to a class that is not registered").c_str(),
                               "ClassDB::bind_method");
        return nullptr;
    }
    ClassInfo& info = it->second;
    for (const StringName& a : p_definition.args) p_bind->argument_names.push_back(a.string().utf8().str());
    // Every argument needs a name, and there can be no more defaults than arguments, because
    // call() counts the defaults back from the last argument.
    if (p_bind->argument_names.size() != p_bind->arguments.size() || p_defaults.size() > p_bind->arguments.size()) {
        internal::report_error(("argument names or defaults do not fit method " + p_bind->name).c_str(),
                               "ClassDB::bind_method");
        return nullptr;
    }
    p_bind->defaults = std::move(p_defaults);
    // The raw pointer is taken before the move; the bind then lives in the class record.
    MethodBind* bind = p_bind.get();
    info.methods.push_back(std::move(p_bind));
    send_method(info.name, *bind);
    return bind;
}

void ClassDB::deinitialize(int p_level) {
    internal::ClassTable& table = internal::class_table();
    auto& order = table.order;
    // Which entries go is decided before any record goes: the two entries of a class registered twice
    // share its one record.
    std::vector<bool> withdraw(order.size(), false);
    // Example: with order [A, B, A] and A at this level, both A entries are marked here; if this
    // were decided after the first erase, A would already be gone and its older entry would stay.
    for (size_t i = 0; i < order.size(); ++i) {
        auto it = table.classes.find(order[i]);
        withdraw[i] = it != table.classes.end() && it->second.level == p_level;
    }
    for (size_t i = order.size(); i-- > 0;) {
        if (!withdraw[i]) continue;
        // Without the engine function only the kit's record is cleared.
        if (internal::interface.classdb_unregister_extension_class) {
            internal::interface.classdb_unregister_extension_class(internal::interface.library, order[i].c_str());
        }
        table.classes.erase(order[i]);  // its methods go with it: the engine has let go of them with the class
    }
    // Rebuilds order without the withdrawn entries, keeping the rest in registration order.
    std::vector<std::string> kept;
    for (size_t i = 0; i < order.size(); ++i) {
        if (!withdraw[i]) kept.push_back(std::move(order[i]));
    }
    order = std::move(kept);
}

// Unlike deinitialize, this unregisters nothing with the engine and frees no MethodBind; it is run
// by init() at every successful load.
void ClassDB::forget_registrations() {
    internal::ClassTable& table = internal::class_table();
    // An engine of an earlier session may still call them.
    for (auto& entry : table.classes) {
        for (auto& m : entry.second.methods) table.unlisted.push_back(std::move(m));
    }
    table.classes.clear();
    table.order.clear();
    current_level = -1;
}

void* ClassDB::get_virtual_func(void* /*p_userdata*/, const char* /*p_name*/) {
    return nullptr;  // no extension class of this library overrides an engine virtual method
}

}  // namespace godot
