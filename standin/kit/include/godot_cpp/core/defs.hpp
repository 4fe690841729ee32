#pragma once
// Definitions the kit's headers share.

#ifndef GDE_EXPORT
#define GDE_EXPORT __attribute__((visibility("default")))
#endif
