// The machine's user accounts as Windows records them: each user's security
// identifier (SID), kept with the user's profile folder in
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\<SID>
// (value ProfileImagePath, "C:\Users\<name>").  A user gets a SID on first
// need, in the form Wine gives its one user: S-1-5-21-0-0-0-<RID>, the RIDs
// from 1000 up in the order users come.  The Games Explorer keeps a user's
// per-user registrations below that SID.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The SID of `user` (a profile name, compared without regard to case); none
// when the user has none yet.  Reads only.
std::optional<std::u16string> FindUserSid(std::string_view user);

// The same, giving the user a SID when it has none; none only when the
// registry refuses the write.
std::optional<std::u16string> UserSid(std::string_view user);

// The profile name of the user whose SID is `sid`; none for a SID no user has.
std::optional<std::string> UserOfSid(std::u16string_view sid);

}  // namespace standin
