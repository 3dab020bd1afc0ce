#pragma once
// The IM core's records: contact keys, messages, contact and user records, the options,
// and the small binary encoding the message store writes them in.
//
// Plain values; whoever holds one owns it (ImLink keeps its contact records under its
// own lock and hands out copies).
#include <cstdint>
#include <string>
#include <vector>

// A binary record writer: a 4096-byte buffer; byte, u16 and u32 little-endian; a text
// as u16 n (length + 1) and n bytes with the zero. A value that does not fit into the
// remaining space is skipped and writing goes on.
class SerialWriter {
public:
    static constexpr std::size_t kCapacity = 4096;
    void PutByte(uint8_t value);
    void PutU16(uint16_t value);
    void PutU32(uint32_t value);
    void PutText(const std::string& text);
    const std::string& Bytes() const { return m_bytes; }

private:
    bool Fits(std::size_t count) const { return m_bytes.size() + count <= kCapacity; }
    std::string m_bytes;
};

// Reads what SerialWriter wrote; every read checks the bytes that remain.
class SerialReader {
public:
    explicit SerialReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool GetByte(uint8_t& value);
    bool GetU16(uint16_t& value);
    bool GetU32(uint32_t& value);
    bool GetText(std::string& text);

private:
    std::string m_bytes;
    std::size_t m_offset = 0;
};

// A record of the message store.
class DBSerialize {
public:
    virtual void Save(SerialWriter& writer) const = 0;
    virtual bool Load(SerialReader& reader) = 0;

protected:
    ~DBSerialize() = default;
};

// A contact: uin and a text part (empty for every key this system makes). Equal when
// the uins are and the texts are, ignoring letter case.
struct ContactKey {
    uint32_t uin = 0;
    std::string text;
    bool operator==(const ContactKey& other) const;
};
// The system contact.
inline const ContactKey kSystemContact{10000, ""};

struct ImFont {
    std::string face;
    uint8_t size = 0;
    uint32_t colour = 0;
    uint8_t effects = 0; // 1 bold, 2 italic, 4 underline
};

class ImMsg : public DBSerialize {
public:
    uint8_t type = 0;
    // 0 sent by the local user, 1 received; kUndelivered: the server's word that the
    // local user's text to this contact reached nobody (never stored).
    static constexpr uint8_t kUndelivered = 2;
    uint8_t flags = 0;
    ContactKey contact;
    uint32_t time = 0;
    std::string text;
    ImFont font; // types 0 and 10

    void Save(SerialWriter& writer) const override;
    bool Load(SerialReader& reader) override;
    bool IsSystemMessage() const;
    // Fills text and font from a packed-text body (fields split by 255, ended by 0).
    void ParseText(const std::string& body);
};

struct ContactInfo {
    ContactKey key;
    std::string nickname; // GBK
};

class ImInfo : public ContactInfo, public DBSerialize {
public:
    virtual ~ImInfo() = default;
    int status = 1; // 0 online, 1 offline, 2 away, 3 invisible
    void Save(SerialWriter& writer) const override;
    bool Load(SerialReader& reader) override;
};

class ImContact : public ImInfo {
public:
    int folder = 0;
    int counters[3] = {0, 0, 0}; // reset whenever the contact goes offline
};

class ImUser : public ImInfo {};

class ImOption : public DBSerialize {
public:
    virtual ~ImOption() = default;
    uint32_t bits = 0; // 18 option bits
    std::string soundFiles[4];

    bool Bit(int index) const { return (bits >> index) & 1u; }
    void SetBit(int index, bool on)
    {
        bits = on ? (bits | (1u << index)) : (bits & ~(1u << index));
    }
    void Save(SerialWriter& writer) const override;
    bool Load(SerialReader& reader) override;
    // Plays sound file `index` (0..3) asynchronously while bit 13 (sounds on) is set.
    void PlaySound(int index) const;
    // The settings of the chat at start: bits 0, 1, 2, 3, 5, 10, 11 and 13 on, the sound
    // files "global.wav", "msg.wav", "system.wav", "folder.wav" in the program's Data/.
    void SetStartDefaults();
};

// One entry of a user list (a search's result), nickname converted to GBK.
struct UserRecord {
    uint32_t uin = 0;
    uint8_t status = 0;
    uint8_t reserved = 0;
    std::string nickname;
    std::string second;
};
using UserList = std::vector<UserRecord>;
