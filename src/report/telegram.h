// Posting one message to a Telegram chat through the Bot API's sendMessage method, and one picture
// through its sendPhoto method.
#pragma once

#include <chrono>
#include <string>

#include "build_defaults.h"

inline constexpr size_t kTelegramMaxBytes = 4000;
inline constexpr size_t kTelegramKeepBytes = 3970;
inline constexpr std::chrono::milliseconds kTelegramLimit{20000};
// A photo's caption holds at most 1024 characters; cut in bytes, it never holds more.
inline constexpr size_t kTelegramCaptionBytes = 1024;

// The text as sent: over 4000 bytes it is cut to 3970 bytes of whole characters plus "\n…(truncated)".
std::string telegramText(const std::string& message);

// One POST, never retried. Empty on success, else the failure; the bot token never appears in it.
std::string sendTelegram(const std::string& token, const std::string& chat, const std::string& message,
                         const std::string& apiBase = buildDefaults::telegramApiBase);

// One multipart POST of a PNG with a plain-text caption, never retried; as sendTelegram otherwise.
std::string sendTelegramPhoto(const std::string& token, const std::string& chat, const std::string& caption,
                              const std::string& png, const std::string& apiBase = buildDefaults::telegramApiBase);
