#pragma once

#include <QString>
#include <QStringList>

namespace kln2 {

// Hands a message to the user's mail program, which opens its compose window with it filled in,
// so the user reviews and sends it. The desktop's `xdg-email` does the handing over; its exit
// codes are reported as the mail result codes the callers know:
//   mail program found and started: 0; not found at all: -1 (nothing shown);
//   no mail client configured (3): 1 and "E-Mail function [MAPI] is not available.";
//   attachment missing (2): 11; the client refused (4): 2; attachment not readable (5): 12;
//   any other code as it stands.
// A result above 3 shows "Error detected while sending mail [" + mapiErrorText + "]"; 1 to 3 are
// silent. Every argument may be empty. The sender cannot be passed on: the mail program uses
// the user's own account.
int sendMapiMail(const QString &subject, const QString &body, const QString &attachment, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName, const QString &recipientAddress);

QString mapiErrorText(int code);

// The argument list for xdg-email (no shell is involved).
QStringList mailProgramArguments(const QString &subject, const QString &body, const QString &attachment,
                                 const QString &recipientAddress);

}  // namespace kln2
