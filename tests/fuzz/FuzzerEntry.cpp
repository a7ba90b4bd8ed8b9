/*
 * Forwards libFuzzer's hooks to the target, which initializes once and then runs each input; both
 * hooks always return 0.
 */
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzTarget::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTarget::run(data, size);
    return 0;
}
