// Boost.JSON's own sources, compiled with the program's flags: see "Boost" in CMakeLists.txt.
#include <boost/json/src.hpp>
