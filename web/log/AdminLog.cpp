/*
 * Fixes the upload address at construction; Send passes it on with the record text.
 */
#include "web/log/AdminLog.h"

#include "web/DesignSystemFacade.h"
#include "web/ServiceSettings.h"

CAdminLog::CAdminLog() : m_address("http://" + EffectiveAdminHost() + ":8080/count/user_log")
{
}

void CAdminLog::Send()
{
    DesignSystemFacade::s_httpRequest.UploadFile(m_address, m_recordText, true);
}
