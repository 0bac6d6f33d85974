#pragma once

// Files a page hands to a download, such as the activity export (a Blob
// behind a link with `download`): the user picks where each goes in the
// desktop's save dialog, named as the page suggests and starting in the
// Downloads folder. A cancelled dialog cancels the download. Each outcome
// writes one line. Main thread only.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace quorvil::linux_shell {

// Handles every download of `context`. With `unattended_folder` set (the
// whole-app tests' automation build only), files go there under the
// suggested name without a dialog.
void handle_page_downloads(WebKitWebContext* context, const std::filesystem::path& unattended_folder);

// Whether `uri` is a Blob address made by a page of `origin` ("blob:" + origin + "/…").
bool is_own_blob(const char* uri, const std::string& origin);

}  // namespace quorvil::linux_shell
