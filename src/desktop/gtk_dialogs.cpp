/*
 * Builds GTK's message box and native file chooser from the program's own descriptions and turns
 * their responses into answers. Both functions show the dialog and return at once; the caller's
 * callback waits on the heap as the signal handler's data until the user responds. Each handler
 * takes the callback, lets go of the dialog and only then runs it, so the callback may open
 * another dialog.
 */
#include "desktop/gtk_dialogs.hpp"

#include <memory>

namespace marplune::desktop {
namespace {

// The page's text, shown as it stands: an underscore in it is not a mnemonic marker.
std::string message_box_button_label(const std::string& page_label, const char* stock) {
  // The stock text is returned unescaped, so the underscore in "_No" still marks its mnemonic.
  if (page_label.empty()) return stock;
  std::string escaped;
  // "a_b" becomes "a__b", which GTK draws as "a_b".
  for (char c : page_label) escaped += c == '_' ? std::string("__") : std::string(1, c);
  return escaped;
}

std::vector<std::string> message_box_button_labels(GtkDialog* dialog) {
  std::vector<std::string> labels;
  // The order is fixed here rather than read from the dialog, and responses without a button are
  // skipped: an OK/Cancel box gives Cancel's label, then OK's.
  for (gint response : {GTK_RESPONSE_NO, GTK_RESPONSE_CANCEL, GTK_RESPONSE_YES, GTK_RESPONSE_OK}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (button && GTK_IS_BUTTON(button)) {
      const gchar* label = gtk_button_get_label(GTK_BUTTON(button));
      labels.emplace_back(label ? label : "");
    }
  }
  return labels;
}

// Any other response, such as the window being closed without a button, counts as Closed.
MessageAnswer message_answer_of(gint response) {
  return response == GTK_RESPONSE_OK       ? MessageAnswer::Ok
         : response == GTK_RESPONSE_CANCEL ? MessageAnswer::Cancel
         : response == GTK_RESPONSE_YES    ? MessageAnswer::Yes
         : response == GTK_RESPONSE_NO     ? MessageAnswer::No
                                           : MessageAnswer::Closed;
}

using PickDone = std::function<void(std::optional<std::vector<std::string>>)>;

}  // namespace

std::vector<std::string> show_gtk_message_box(const MessageBox& box, std::function<void(MessageAnswer)> done) {
  const GtkMessageType type = box.level == MessageLevel::Warning ? GTK_MESSAGE_WARNING
                              : box.level == MessageLevel::Error ? GTK_MESSAGE_ERROR
                                                                 : GTK_MESSAGE_INFO;
  // One custom label is enough to replace the stock button set with a No and a Yes button; the
  // label left empty falls back to its stock text.
  const bool labelled = !box.accept_label.empty() || !box.decline_label.empty();
  const GtkButtonsType buttons = labelled                                  ? GTK_BUTTONS_NONE
                                 : box.buttons == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                 : box.buttons == MessageButtons::YesNo    ? GTK_BUTTONS_YES_NO
                                                                           : GTK_BUTTONS_OK;
  // No parent window: the box is the program's own question, not the page's.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons, "%s", box.title.c_str());
  if (labelled) {
    // In GTK's own order for a question: the answer that declines first, the one that accepts last.
    gtk_dialog_add_button(GTK_DIALOG(dialog), message_box_button_label(box.decline_label, "_No").c_str(),
                          GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), message_box_button_label(box.accept_label, "_Yes").c_str(),
                          GTK_RESPONSE_YES);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  // The text is an argument of "%s", never the format itself, so a percent sign in it is shown as
  // it stands.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", box.text.c_str());
  // Enter gives the accepting answer: OK, or Yes to a question.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  box.buttons == MessageButtons::YesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  // Owned by the signal connection: the destroy notify below deletes it when the handler goes away
  // with the dialog.
  auto* callback = new std::function<void(MessageAnswer)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        auto* done = static_cast<std::function<void(MessageAnswer)>*>(data);
        // Moved out and emptied before the dialog is destroyed, so the call below does not depend
        // on the connection's data, and a further response would find nothing to run.
        auto run = std::move(*done);
        *done = nullptr;
        gtk_widget_destroy(GTK_WIDGET(self));
        if (run) run(message_answer_of(response));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(MessageAnswer)>*>(data); },
      GConnectFlags{});
  gtk_widget_show_all(dialog);
  // Read now, while the dialog surely exists: its response handler, which destroys it, runs only
  // from a later turn of the main loop.
  return message_box_button_labels(GTK_DIALOG(dialog));
}

void show_gtk_file_picker(GtkWindow* parent, const FilePicker& picker, PickDone done) {
  // Saving wins over `directory` when both are set.
  const GtkFileChooserAction action = picker.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : picker.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A null title leaves the choice of title to GTK.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(picker.title.empty() ? nullptr : picker.title.c_str(),
                                                              parent, action, nullptr, nullptr);
  // A save has a single target, so `multiple` counts only when opening files or folders.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), picker.multiple && !picker.save);
  if (picker.default_path) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), picker.default_path->c_str());
  for (const FileFilter& wanted : picker.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const std::string& extension : wanted.extensions) {
      // Extensions come without their dot: "png" gives the pattern "*.png".
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                     // Takes back the function allocated at the connection and frees it when the
                     // handler returns. This connection has no destroy notify, so a second
                     // response must not reach it.
                     const std::unique_ptr<PickDone> done(static_cast<PickDone*>(data));
                     std::optional<std::vector<std::string>> paths;
                     // Paths stay nullopt unless the user accepted, which keeps a cancel apart
                     // from an accepted but empty list.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       paths.emplace();
                       // GTK leaves out files that have no local path, so the list can be shorter
                       // than the selection.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
                       for (GSList* item = files; item; item = item->next) {
                         paths->emplace_back(static_cast<char*>(item->data));
                       }
                       // Both the list and its strings belong to the caller; the paths were copied
                       // above.
                       g_slist_free_full(files, g_free);
                     }
                     // The chooser is no widget that a parent would own: this drops the reference
                     // held since its creation, after the names have been read.
                     g_object_unref(self);
                     (*done)(std::move(paths));
                   }),
                   new PickDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace marplune::desktop
