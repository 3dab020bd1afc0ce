#pragma once
// The network adapter address the usage log reports. Any thread.
#include <array>
#include <string>

// "%02X-%02X-%02X-%02X-%02X-%02X " (upper-case pairs, a blank at the end).
std::string FormatAdapterAddress(const std::array<unsigned char, 6>& address);

// The hardware address of the first interface the system lists that is not the
// loopback and has a six-byte address other than all zeros, formatted as above; empty
// when there is none.
std::string QueryAdapterAddress();
