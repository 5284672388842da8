#pragma once
// The opener plugin: links and files handed to the desktop's default applications.
//
//   open_url {url}   → null; only http and https links (the page shows server addresses)
//   open_path {path} → null; an existing file or folder, by absolute path. The capability does
//                       not grant it to pages; the native half opens files through open_path_with_system.

#include <functional>
#include <string>

#include "framework/app.h"
#include "framework/result.h"

namespace vamoli::fw::plugins {

Plugin opener();

// Hands url to the user's default application for it (the browser for http and https). Main thread.
void open_with_system(const std::string& url);

// Opens an existing regular file or folder, given by absolute path, with the user's default
// application for it (through its file:// URI). Refuses relative paths, missing paths and other
// kinds of file. Main thread.
Result<void> open_path_with_system(const std::string& path);

// Replaces what open_with_system and open_path_with_system do, for the whole process (test builds
// record instead of launching anything). Files arrive as file:// URIs.
using SystemOpener = std::function<void(const std::string& url)>;
void set_system_opener(SystemOpener opener);

}  // namespace vamoli::fw::plugins
