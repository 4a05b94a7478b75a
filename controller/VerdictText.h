#pragma once

// What the status line says once an update has ended. Plain C++, so that every front end, the browser
// edition included, says exactly the same.

namespace controller::text
{

// Spelt so on purpose: it is the status text the program has always shown, which scripts and people's notes
// compare against, so it stays exactly as it was shipped.
inline constexpr const char* success = "Firmware upgrade successfull";
inline constexpr const char* failure = "Firmware upgrade failed. Please try again";

} // namespace controller::text
