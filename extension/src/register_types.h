/*
 * Declares the two hooks that quarn_library_init registers to start and stop the module.
 */
#pragma once

#include <godot_cpp/godot.hpp>

void quarn_initialize_module(godot::ModuleInitializationLevel p_level);
void quarn_uninitialize_module(godot::ModuleInitializationLevel p_level);
