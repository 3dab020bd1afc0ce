#pragma once
// The user search window: lists the users who are online (empty search text) or the
// users whose nickname contains the text, five per page of the one batch the server
// answers with, and sends a friend request ("加为好友") to the selected user.
//
// Window thread only, except HandResults (any thread). One instance
// (Platform::Singleton): made on first use by Open, kept (close and minimise only hide
// it) until the shell ends it with DestroyInstance at shut-down. It needs the chat
// managers and the IM core while it is used and finds them through their Instance();
// without them its sends do nothing.
#include <array>
#include <string>
#include <vector>

#include "chat/im/ImRecords.h"
#include "platform/Singleton.h"
#include "platform/skins/MyDlg.h"

class CSkinBtn;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CSearchResultDlg : public CMyDlg, public Platform::Singleton<CSearchResultDlg> {
public:
    // Control and command ids.
    enum {
        IDC_STATUS = 1083,
        IDC_PREVIOUS = 1046,
        IDC_NEXT = 1045,
        IDC_SEARCH_TEXT = 1007,
        IDC_RESULTS = 1030,
        IDC_SEARCH = 1203,
        IDC_ADD_FRIEND = 1204,
        IDC_MINIMISE = 1133,
    };
    static constexpr int kPageSize = 5;
    static constexpr int kMaxPages = 100;
    // The template's size: 224 x 184 dialog units of "宋体" 9.
    static constexpr int kTemplateWidth = 336;
    static constexpr int kTemplateHeight = 276;

    CSearchResultDlg();
    ~CSearchResultDlg() override;

    // What the contact-list window's search button does while online: the window is
    // made when there is none yet, then Show. The window.
    static CSearchResultDlg* Open();
    // What the contact-list window does with the user list of ImLink's OnSysMessages:
    // the records go to the window (taken out of `list`) when it exists, else they are
    // dropped. From another thread they are handed to the window thread.
    static void HandResults(UserList& list);
    // The shell's shut-down: the window and its records go.
    static void DestroyInstance();

    // Clears the search text, searches (which lists the online users), centres the
    // window on the screen, shows it and brings it to the front.
    void Show();
    // A batch of results from the server, cut into pages of five.
    void OnResults(UserList& list);

    bool OnCommand(int id) override;
    // Close (2) hides the window.
    void OnCancel() override;
    void OnOK() override {}

    void Search();
    void NextPage();
    void PreviousPage();
    void AddFriend();

    // What the window shows.
    std::string StatusLine() const;
    std::string SearchText() const;
    void SetSearchText(const std::string& text);
    int PageCount() const { return m_pageCount; }
    int CurrentPage() const { return m_currentPage; }
    int Total() const { return m_total; }
    bool Outstanding() const { return m_outstanding; }
    // The rows shown, top to bottom: nickname and the record behind each.
    std::vector<UserRecord> Rows() const;
    // Selects row `row` (-1: none).
    void SelectRow(int row);
    QTreeWidget* ResultList() const { return m_list; }
    QLineEdit* SearchEdit() const { return m_edit; }
    CSkinBtn* Button(int id) const;

protected:
    void OnInitDialog() override;

private:
    void ForgetResults();
    void ShowPage(int index);
    void UpdatePageButtons();
    void SortByNickname();

    QLabel* m_status = nullptr;
    QLineEdit* m_edit = nullptr;
    QTreeWidget* m_list = nullptr;
    CSkinBtn* m_search = nullptr;
    CSkinBtn* m_addFriend = nullptr;
    CSkinBtn* m_previous = nullptr;
    CSkinBtn* m_next = nullptr;
    CSkinBtn* m_close = nullptr;
    CSkinBtn* m_minimise = nullptr;

    std::array<std::vector<UserRecord>, kMaxPages> m_pages;
    int m_pageCount = 0;
    int m_currentPage = -1;
    int m_total = 0;
    bool m_outstanding = false;
    bool m_sortAscending = false;
};
