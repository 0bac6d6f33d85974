#pragma once

// Files a page hands to a download, such as the activity export (a Blob
// behind a link with `download`): the user picks where each goes in the
// desktop's save dialog, named as the page suggests and starting in the
// Downloads folder. A cancelled dialog cancels the download. Each outcome
// writes one line and reaches the page as a window event (see below). Main
// thread only.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace quorvil::linux_shell {

// The window event a download's page receives when it ends. Its detail:
// "name" (the file name the page suggested), "outcome" ("saved", "cancelled"
// or "failed"), with "path" where it was saved or "error" saying why not.
inline constexpr const char* kDownloadOutcomeEvent = "quorvil-download";

// Handles every download of `context`. With `unattended_folder` set (the
// whole-app tests' automation build only), files go there under the
// suggested name without a dialog.
void handle_page_downloads(WebKitWebContext* context, const std::filesystem::path& unattended_folder);

// Whether `uri` is a Blob address made by a page of `origin` ("blob:" + origin + "/…").
bool is_own_blob(const char* uri, const std::string& origin);

}  // namespace quorvil::linux_shell
