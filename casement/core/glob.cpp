#include "casement/glob.hpp"
#include <fnmatch.h>
namespace casement {
Result<GlobPattern> GlobPattern::compile(std::string_view p) { return GlobPattern(std::string(p)); }
bool GlobPattern::matches(std::string_view t) const { return fnmatch(m_pattern.c_str(), std::string(t).c_str(), 0)==0; }
}
