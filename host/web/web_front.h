// The web port's front: every connection is read here first, in a
// short-lived process of its own, so that fetching the page takes no node.
// A file of the page, or a refusal with its status, is answered here; an
// upgrade to the caller's line is left unread and handed back to the
// listener, which gives it a node (or turns it away as busy).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "web/web_access.h"

namespace pexhost::web {

// The longest request head we read; a longer one gets 431.
inline constexpr size_t kHeadLimitBytes = 8192;
// A connection gets this long to send its request and take the answer.
inline constexpr int kFrontLimitS = 10;
// The page's folder beside the program: the build's copy, then the installed one.
inline constexpr const char* kRootsFromProgramDir[] = {"../web/board", "../share/pexhost/web/board"};

// Resolves the page's folder (root_option, or the first of
// kRootsFromProgramDir that exists) and keeps it and the allowed origins
// for the fronts and nodes. False with a one-line reason.
bool prepare_web(const std::string& root_option, const std::vector<std::string>& origins, std::string& error);
const WebAccess& web_access();

// Answers one connection on the web port (owns socket_fd unless it hands
// it back); returns kFrontGivesCaller (nodes/listener.h) for a caller
// whose upgrade request waits unread on the socket, else 0.
int serve_front(int socket_fd);

}  // namespace pexhost::web
