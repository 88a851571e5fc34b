#include "gtk4/backend.hpp"

namespace casement::gtk {

void take_drags(GtkWidget*, GtkBackend&, WindowId) {}

}  // namespace casement::gtk
