#pragma once

// The hook is the same for either backend (casement_test_hook points tests here).
#include "linux/test_hook.hpp"
