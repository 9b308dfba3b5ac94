// The owner's answer to a preview request ("23" to "29"): the file is opened
// beneath its share, made into the kind's reply by its maker, and sent in
// the kind's format. Each preview holds a share of the process-wide memory
// budget while it is made, so previews wait their turn like archives do.
//
// Thread rules: the serving worker of the connection.
#pragma once

#include <string>

#include "net/SocketUtil.h"

namespace SharePreview {
// What a preview in the making may hold; a preview that finds no room
// within the wait gives the failure reply.
inline constexpr size_t kMakerBytes = size_t(48) << 20;
inline int kBudgetWaitMs = 10000;

bool IsPreviewCode(const std::string& code);
// requestPath: the path as the requester named it; rel: the file below
// shareRoot as the path mapper gave it; mapped false when the path was
// refused (the failure reply is sent). width and height only for pictures.
void Serve(TTcpSocket& s, const std::string& code, const std::string& requestPath,
           const std::string& shareRoot, const std::string& rel, bool mapped, int width = 0,
           int height = 0);
}  // namespace SharePreview
