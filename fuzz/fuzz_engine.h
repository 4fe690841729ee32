#pragma once
// The stand-in engine for the targets that call bound methods by name: the library's entry point is
// linked into the target, attached and initialised once for the whole run.

#include <cstdlib>
#include <string>

#include "engine.h"

extern "C" GDExtensionBool quarn_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                              GDExtensionClassLibraryPtr p_library,
                                              GDExtensionInitialization* r_initialization);

inline quarn_host::Engine& fuzz_engine() {
    static quarn_host::Engine* e = [] {
        auto* made = new quarn_host::Engine();
        std::string error;
        if (!made->attach(&quarn_library_init, error)) std::abort();
        made->initialize_levels();
        return made;
    }();
    return *e;
}
