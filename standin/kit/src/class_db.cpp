#include "godot_cpp/core/class_db.hpp"

#include <map>
#include <string>

#include "class_table.hpp"
#include "internal.hpp"

namespace godot {

int ClassDB::current_level = -1;

namespace internal {
ClassTable& class_table() {
    static ClassTable table;
    return table;
}
}  // namespace internal

namespace {
std::map<std::string, ClassDB::ClassInfo>& class_table() { return internal::class_table().classes; }
std::vector<std::string>& registration_order() { return internal::class_table().order; }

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

void MethodBind::call(GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr* p_args,
                      GDExtensionInt p_count, Variant& r_result, GDExtensionCallError& r_error) const {
    const int64_t count = int64_t(arguments.size());
    const int64_t first_default = count - int64_t(defaults.size());
    r_error = GDExtensionCallError{GDEXTENSION_CALL_OK, 0, 0};
    if (!p_instance) {
        r_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
        return;
    }
    if (p_count > count) {
        r_error = GDExtensionCallError{GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0, int32_t(count)};
        return;
    }
    if (p_count < first_default) {
        r_error = GDExtensionCallError{GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, int32_t(first_default)};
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

ClassDB::ClassInfo& ClassDB::class_info(const StringName& p_name) {
    const std::string key = p_name.string().utf8().str();
    ClassInfo& info = class_table()[key];
    info.name = key;
    return info;
}

const ClassDB::ClassInfo* ClassDB::find_class(const StringName& p_name) {
    auto it = class_table().find(p_name.string().utf8().str());
    return it == class_table().end() ? nullptr : &it->second;
}

void ClassDB::register_with_engine(ClassInfo& p_info, const GDExtensionClassCreationInfo& p_creation) {
    if (!internal::interface.classdb_register_extension_class) {
        internal::report_error("the library is not initialised", "ClassDB::register_class");
        return;
    }
    internal::interface.classdb_register_extension_class(internal::interface.library, p_info.name.c_str(),
                                                         p_info.parent.c_str(), &p_creation);
    p_info.registered = true;
    p_info.level = current_level;
    registration_order().push_back(p_info.name);
    // The methods reach the engine as they are bound (add_method), and they are bound once an
    // image: nothing is sent again here.
}

MethodBind* ClassDB::add_method(const StringName& p_class, std::unique_ptr<MethodBind> p_bind,
                                const MethodDefinition& p_definition, std::vector<Variant> p_defaults) {
    ClassInfo& info = class_info(p_class);
    p_bind->name = p_definition.name.string().utf8().str();
    for (const StringName& a : p_definition.args) p_bind->argument_names.push_back(a.string().utf8().str());
    if (p_bind->argument_names.size() != p_bind->arguments.size() || p_defaults.size() > p_bind->arguments.size()) {
        internal::report_error(("argument names or defaults do not fit method " + p_bind->name).c_str(),
                               "ClassDB::bind_method");
        return nullptr;
    }
    p_bind->defaults = std::move(p_defaults);
    MethodBind* bind = p_bind.get();
    info.methods.push_back(std::move(p_bind));
    if (info.registered) send_method(info.name, *bind);
    return bind;
}

void ClassDB::deinitialize(int p_level) {
    auto& order = registration_order();
    for (size_t i = order.size(); i-- > 0;) {
        ClassInfo& info = class_table()[order[i]];
        if (info.level != p_level) continue;
        if (internal::interface.classdb_unregister_extension_class) {
            internal::interface.classdb_unregister_extension_class(internal::interface.library, info.name.c_str());
        }
        info.registered = false;
        info.level = -1;
        info.methods.clear();  // the engine has let go of them with the class
        order.erase(order.begin() + std::ptrdiff_t(i));
    }
}

void ClassDB::forget_registrations() {
    for (auto& entry : class_table()) {
        entry.second.registered = false;
        entry.second.level = -1;
    }
    registration_order().clear();
    current_level = -1;
}

void* ClassDB::get_virtual_func(void* /*p_userdata*/, const char* /*p_name*/) {
    return nullptr;  // no extension class of this library overrides an engine virtual method
}

}  // namespace godot
