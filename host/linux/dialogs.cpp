/*
 * Builds GTK message and file-chooser dialogs from the core request structs and reports the user's
 * choice through a callback instead of blocking. Each show function creates the dialog, sets its
 * buttons or filters, hands a result-converting lambda to whenAnswered, and only then shows it.
 * whenAnswered keeps a small heap record shared by the response and destroy handlers, which allows
 * one answer per dialog. Filter patterns go through caseInsensitivePattern so extensions match in
 * either case.
 */
#include "linux/dialogs.h"

#include <utility>

namespace tessaly::host::linux_backend {
namespace {

// Connects `dialog` so that `answer` runs exactly once: with the response, or with
// GTK_RESPONSE_NONE when the dialog is destroyed first. The dialog is destroyed afterwards.
void whenAnswered(GtkDialog* dialog, std::function<void(GtkDialog*, int response)> answer) {
  // The flag is shared by both handlers: whichever fires first answers, and the other finds it set
  // and returns.
  struct Pending {
    std::function<void(GtkDialog*, int)> answer;
    bool answered = false;
  };
  // Owned by the "destroy" connection, whose destroy-notify deletes it when that handler is
  // dropped with the dialog; the "response" connection only borrows it.
  auto* pending = new Pending{std::move(answer)};
  g_signal_connect_data(dialog, "response",
                        G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                          auto* p = static_cast<Pending*>(data);
                          if (p->answered) return;
                          p->answered = true;
                          p->answer(d, response);
                          // Destroying here fires the destroy handler, which finds answered set
                          // and does nothing.
                          gtk_widget_destroy(GTK_WIDGET(d));
                        }),
                        pending, nullptr, GConnectFlags(0));
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        if (p->answered) return;
        p->answered = true;
        // Reached when the dialog goes away without a response, for example together with its
        // parent, since the dialogs are destroy-with-parent; the callback sees GTK_RESPONSE_NONE.
        p->answer(GTK_DIALOG(d), GTK_RESPONSE_NONE);
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
      GConnectFlags(0));
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& each : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, each.name.c_str());
    for (const std::string& extension : each.extensions) {
      gtk_file_filter_add_pattern(filter, caseInsensitivePattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// An empty request text falls back to the given label; the returned pointer lives only as long as
// `text`.
const char* orDefault(const std::string& text, const char* fallback) {
  return text.empty() ? fallback : text.c_str();
}

}  // namespace

// Only ASCII letters get a bracket pair; digits, dots and non-ASCII bytes are copied unchanged, so
// "7z" becomes "*.7[zZ]".
std::string caseInsensitivePattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      // Both cases are lowered first so each pair is lower then upper: "J" yields "[jJ]".
      const char l = upper ? static_cast<char>(c - 'A' + 'a') : c;
      pattern += '[';
      pattern += l;
      pattern += static_cast<char>(l - 'a' + 'A');
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void showMessageDialog(GtkWindow* parent, const MessageDialogRequest& request,
                       std::function<void(bool confirmed)> done) {
  // Info with Ok keeps the information type and Info with two buttons becomes a question; Warning
  // and Error keep their own type whatever the buttons.
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (request.kind == MessageKind::Warning) type = GTK_MESSAGE_WARNING;
  if (request.kind == MessageKind::Error) type = GTK_MESSAGE_ERROR;
  if (request.buttons != MessageButtons::Ok)
    type = request.kind == MessageKind::Info ? GTK_MESSAGE_QUESTION : type;
  // The message goes in as a "%s" argument, so any percent signs in it are shown rather than read
  // as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog),
                       request.title.empty() ? "Tessaly" : request.title.c_str());
  GtkDialog* d = GTK_DIALOG(dialog);
  // The negative button is added first, so the affirmative one ends up last in the button row.
  switch (request.buttons) {
    case MessageButtons::Ok:
      gtk_dialog_add_button(d, orDefault(request.okLabel, "确定"), GTK_RESPONSE_OK);
      break;
    case MessageButtons::OkCancel:
      gtk_dialog_add_button(d, orDefault(request.cancelLabel, "取消"), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(d, orDefault(request.okLabel, "确定"), GTK_RESPONSE_OK);
      break;
    case MessageButtons::YesNo:
      gtk_dialog_add_button(d, orDefault(request.cancelLabel, "否"), GTK_RESPONSE_NO);
      gtk_dialog_add_button(d, orDefault(request.okLabel, "是"), GTK_RESPONSE_YES);
      break;
  }
  gtk_dialog_set_default_response(
      d, request.buttons == MessageButtons::YesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  whenAnswered(d, [done = std::move(done)](GtkDialog*, int response) {
    // Only OK or Yes confirm; Cancel, No, closing the dialog and destruction without an answer all
    // report false.
    done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  });
  gtk_widget_show_all(dialog);
}

void showOpenDialog(GtkWindow* parent, const OpenDialogRequest& request,
                    std::function<void(std::vector<std::string> paths)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      orDefault(request.title, "打开"), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "取消",
      GTK_RESPONSE_CANCEL, "打开", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  // Local only, so every chosen entry has a file-system path for gtk_file_chooser_get_filenames.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  addFilters(chooser, request.filters);
  // On anything but Accept the callback gets an empty vector; on Accept each name is copied before
  // the list and its strings are freed.
  whenAnswered(GTK_DIALOG(dialog), [done = std::move(done)](GtkDialog* d, int response) {
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
      for (GSList* it = names; it != nullptr; it = it->next) {
        paths.emplace_back(static_cast<const char*>(it->data));
      }
      g_slist_free_full(names, g_free);
    }
    done(std::move(paths));
  });
  gtk_widget_show_all(dialog);
}

void showSaveDialog(GtkWindow* parent, const SaveDialogRequest& request,
                    std::function<void(std::optional<std::string> path)> done) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      orDefault(request.title, "保存"), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "取消",
      GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Starts in the user's Documents folder when GLib knows it and it exists as a directory,
  // otherwise in the home directory.
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const bool haveDocuments = documents != nullptr && g_file_test(documents, G_FILE_TEST_IS_DIR);
  gtk_file_chooser_set_current_folder(chooser, haveDocuments ? documents : g_get_home_dir());
  if (!request.defaultName.empty()) {
    gtk_file_chooser_set_current_name(chooser, request.defaultName.c_str());
  }
  addFilters(chooser, request.filters);
  whenAnswered(GTK_DIALOG(dialog), [done = std::move(done)](GtkDialog* d, int response) {
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
      // A null filename leaves the optional empty, the same result as cancelling.
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
        path = name;
        g_free(name);
      }
    }
    done(std::move(path));
  });
  gtk_widget_show_all(dialog);
}

}  // namespace tessaly::host::linux_backend
