#pragma once

// Instruction-set levels the dump kernels are written for, chosen once at run time.
enum class Isa { kPlain, kSsse3, kAvx2 };

// The best level this processor runs.
Isa isa_supported();

// The level the kernels use: the supported one, unless a test lowered it.
Isa& isa_active();
