#pragma once
// The recorder of the administration endpoint: its address and a record text that
// names the file to upload. Nothing in the program fills the record text, so a send
// finds no file and nothing goes out.
//
// One instance, made by the main frame when it is built and kept until the process
// ends; Instance() finds it. Window thread.
#include <string>

#include "platform/Singleton.h"

class CAdminLog : public Platform::Singleton<CAdminLog> {
public:
    // Fixes the address: "http://" + EffectiveAdminHost() + ":8080/count/user_log".
    CAdminLog();

    // Hands the address and the record text (the GBK path of the file to upload) to
    // DesignSystemFacade::s_httpRequest.UploadFile, the file deleted after the upload.
    void Send();

    const std::string& Address() const { return m_address; }
    const std::string& RecordText() const { return m_recordText; }

private:
    const std::string m_address;
    std::string m_recordText;
};
