// The message, open-file and save-file dialogs the page may ask for, as GTK dialogs modal to the
// main window. They never block: each answers through its callback when the user responds, or as
// cancelled when the dialog goes away unanswered (its parent was destroyed).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"

namespace tessaly::host::linux_backend {

void showMessageDialog(GtkWindow* parent, const MessageDialogRequest& request,
                       std::function<void(bool confirmed)> done);
void showOpenDialog(GtkWindow* parent, const OpenDialogRequest& request,
                    std::function<void(std::vector<std::string> paths)> done);
void showSaveDialog(GtkWindow* parent, const SaveDialogRequest& request,
                    std::function<void(std::optional<std::string> path)> done);

// "*.[jJ][sS][oO][nN]": GTK's patterns compare case, file names from other systems do not.
std::string caseInsensitivePattern(const std::string& extension);

}  // namespace tessaly::host::linux_backend
