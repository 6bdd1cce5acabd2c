// The cockpit page's files, compiled into the program from vantor/serve/web
// (the table is generated at build time). Requests are answered from this
// table only: no request path ever reaches the file system.
#pragma once

#include <string_view>

namespace vantor::serve {

struct WebFile {
    std::string_view path;  // "/index.html", "/vendor/uPlot.esm.js" ...
    std::string_view mime;
    std::string_view body;
};

// The file at exactly this path, or null.
const WebFile* findWebFile(std::string_view path);

}  // namespace vantor::serve
