/*
 * Hooks every download of a web context, decides where each file goes, and reports how each one
 * ended back to the page that started it. When a download starts, its destination is either set at
 * once inside the unattended folder or chosen later through a modal native save dialog. The
 * suggested name is stored on the download object in decide-destination, so the finished and
 * failed handlers can send it back with the outcome. A failure marks the download with kFailedKey
 * because "finished" is emitted after "failed" too, and on_finished must not report a second
 * outcome. One Downloads record is shared by all downloads of the context and is freed when the
 * download-started handler is disconnected.
 */
#include "platform/linux/page_downloads.hpp"

#include <gtk/gtk.h>

#include <iostream>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace quorvil::linux_shell {

namespace fs = std::filesystem;

namespace {

// Settings handed to every decide-destination handler of one context; an empty folder means the
// user is asked.
struct Downloads {
  fs::path unattended_folder;
};

// A file name only: what the page suggests may not lead anywhere else.
std::string safe_name(const char* suggested) {
  // filename() drops every directory part, so "../x/report.csv" becomes "report.csv"; "x/" gives
  // an empty name, which falls back to "download".
  std::string name = suggested ? fs::path(suggested).filename().string() : std::string();
  if (name.empty() || name == "." || name == "..") name = "download";
  return name;
}

// The save dialog opens in the user's Downloads folder, or in the home directory when none is
// configured.
std::string start_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads ? downloads : g_get_home_dir();
}

// Keys of data attached to each WebKitDownload; the stored name copy is freed with the download
// object.
constexpr const char* kFailedKey = "quorvil-download-failed";
constexpr const char* kNameKey = "quorvil-download-name";

// Tells the page that handed over the file how it ended, as a window event
// named kDownloadOutcomeEvent: until then it cannot know whether the user
// saved it, cancelled the dialog or the write failed.
void tell_page(WebKitDownload* download, Json outcome) {
  // With no web view there is no page to receive the event.
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kNameKey));
  outcome["name"] = name ? name : "";
  // The event name and the detail are both written as JSON literals, giving for example
  // window.dispatchEvent(new CustomEvent("quorvil-download", { detail:
  // {"name":"a.csv","outcome":"saved","path":"/home/u/a.csv"} }));
  std::string script = std::string("window.dispatchEvent(new CustomEvent(") + Json(kDownloadOutcomeEvent).dump() +
                       ", { detail: " +
                       // A path need not be UTF-8; what cannot be shown is replaced, not thrown on.
                       outcome.dump(-1, ' ', false, Json::error_handler_t::replace) + " }));";
  // Fire and forget: no cancellable and no result callback.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void on_finished(WebKitDownload* download, gpointer) {
  // "finished" follows "failed" too.
  if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
  const char* destination = webkit_download_get_destination(download);
  std::cout << "download saved: " << (destination ? destination : "(unknown)") << std::endl;
  tell_page(download, Json{{"outcome", "saved"}, {"path", destination ? destination : ""}});
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  // Marked first, so the "finished" emitted afterwards returns without reporting.
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  // A dialog answered with Cancel reaches here too, since on_save_answer cancels the download.
  if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    std::cout << "download cancelled" << std::endl;
    tell_page(download, Json{{"outcome", "cancelled"}});
    return;
  }
  const char* message = error ? error->message : "unknown error";
  std::cerr << "download failed: " << message << std::endl;
  tell_page(download, Json{{"outcome", "failed"}, {"error", message}});
}

// Runs once per dialog and releases both the download reference taken in on_decide_destination and
// the dialog itself, on every path.
void on_save_answer(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path) {
      // The dialog has asked before replacing a file.
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, path);
      g_free(path);
    } else {
      // A choice with no local file name cannot be written to, so the download is cancelled.
      webkit_download_cancel(download);
    }
  } else {
    webkit_download_cancel(download);
  }
  g_object_unref(download);
  g_object_unref(dialog);
}

// Returning TRUE tells WebKit the destination is handled here, either at once or later from
// on_save_answer.
gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  auto* downloads = static_cast<Downloads*>(data);
  // The page knows its file by the name it suggested.
  g_object_set_data_full(G_OBJECT(download), kNameKey, g_strdup(suggested ? suggested : ""), g_free);
  std::string name = safe_name(suggested);
  if (!downloads->unattended_folder.empty()) {
    webkit_download_set_destination(download, (downloads->unattended_folder / name).c_str());
    return TRUE;
  }
  // The dialog is made transient for the view's top-level window when there is one; otherwise it
  // has no parent.
  GtkWindow* parent = nullptr;
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The extra reference keeps the download alive until on_save_answer; the dialog is kept by its
  // initial reference, released there as well.
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_answer), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // The download waits until the dialog is answered.
  return TRUE;
}

// Connected once per download; data is the context's shared Downloads record.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

// The Downloads copy lives as long as the signal connection, and the destroy notifier deletes it.
void handle_page_downloads(WebKitWebContext* context, const fs::path& unattended_folder) {
  g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started),
                        new Downloads{unattended_folder},
                        [](gpointer data, GClosure*) { delete static_cast<Downloads*>(data); }, GConnectFlags(0));
}

bool is_own_blob(const char* uri, const std::string& origin) {
  if (!uri) return false;
  std::string_view text(uri);
  constexpr std::string_view kBlob = "blob:";
  if (!text.starts_with(kBlob)) return false;
  text.remove_prefix(kBlob.size());
  return text.starts_with(origin) && text.size() > origin.size() && text[origin.size()] == '/';
}

}  // namespace quorvil::linux_shell
