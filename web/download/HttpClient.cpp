#include "web/download/HttpClient.h"

CHttpClient::CHttpClient() : m_download(std::make_unique<CHttpDownload>())
{
}

CHttpClient::~CHttpClient() = default;
