// What one client, and all of them together, may cost the collector. It faces the internet: every
// request is bounded before a byte of its body is read, nothing waits without a deadline, and no kind
// of client can take the place the others need.
#pragma once

#include <chrono>
#include <cstddef>

namespace limits {

// A request's head: the request line and every header field.
inline constexpr size_t kHeadBytes = 16 * 1024;
// The head is complete this long after the connection is ready (the first request) or after its first
// byte (a later one on a kept-alive connection): a client that trickles it (slowloris) is closed.
inline constexpr auto kHeadTime = std::chrono::seconds(10);
// A kept-alive connection waits this long for its next request.
inline constexpr auto kIdleTime = std::chrono::seconds(5);
inline constexpr auto kHandshakeTime = std::chrono::seconds(10);
// A body, and an answer, move at this average rate at least once a grace time has passed: 256 KiB may
// take 74 s, a client that sends or reads slower is closed. A body that stalls for the grace time is
// closed too.
inline constexpr size_t kBytesPerSecond = 4096;
inline constexpr auto kTransferGrace = std::chrono::seconds(10);

// The bodies being read or handled at once, together; beyond it a request is answered 503.
inline constexpr size_t kBodyBudget = 64 * 1024 * 1024;
// What of it one client (the key of its address's cap) may hold, so that a few cannot take all of it.
inline constexpr size_t kBodyShare = kBodyBudget / 16;
// Connections at once from one client address (from one /64 for IPv6, which a single host may fill);
// more are answered 503. Reports come in short connections, so customers behind one NAT stay far below.
inline constexpr size_t kConnectionsPerAddress = 128;
// Connections at once in all (fewer when the file limit is lower). Past kPressurePercent of it, every
// new connection closes the longest-idle kept-alive one; at the limit, the longest-waiting one whose
// request has not arrived yet.
inline constexpr size_t kMaxConnections = 4096;
inline constexpr size_t kPressurePercent = 75;
// Files kept for the database, the log and the listening socket, outside kMaxConnections.
inline constexpr size_t kReservedFiles = 64;

// Threads that run the handlers, which block on the database; the reports they wait with are written
// together, one commit for many.
inline constexpr size_t kWorkers = 64;
// Requests queued for the workers or running on them; beyond it a request is answered 503, so that a
// stalled database cannot make the queue grow without bound.
inline constexpr size_t kQueuedRequests = 1024;
// Threads that move the bytes of every connection.
inline constexpr size_t kIoThreads = 2;

// After a refusal or the last answer, the rest a client still sends is read and dropped for this long
// (or this many bytes), so that closing does not reset the connection under the answer.
inline constexpr auto kLingerTime = std::chrono::seconds(2);
inline constexpr size_t kLingerBytes = 1024 * 1024;
// On SIGTERM, the requests under way get this long to finish.
inline constexpr auto kStopGrace = std::chrono::seconds(20);

}  // namespace limits
