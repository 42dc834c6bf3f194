#pragma once

// Installs the message-box handler that shows real Qt boxes (plain text only).
namespace QtMessageBox {
void install();
}
