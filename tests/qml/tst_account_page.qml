import QtQuick
import QtTest
import Korvanto
import "KvoTestUtil.js" as Util

// The account page over a fake account service: the account buttons' row from 640, the two club
// dialogs, the member rows, and the account pill's reload when the page it opened closes.
TestCase {
    id: testCase
    name: "AccountPage"
    when: windowShown
    visible: true
    width: 1280
    height: 900

    Component {
        id: pageComponent
        KvoAccountSettingsPage {}
    }
    Component {
        id: pillComponent
        KvoAccountStatusPill {}
    }

    function member(id, name, email, role) {
        return { userId: id, displayName: name, email: email, role: role }
    }
    function signedIn(clubs) {
        return { state: "signedIn", userId: "u-1", email: "coach@example.test", displayName: "Coach",
                 providers: ["email"], clubs: clubs }
    }
    function club(id, name, role, members) {
        return { id: id, name: name, role: role, members: members }
    }

    function init() {
        testSupport.resetPreferences()
        testSupport.resetAccount()
    }

    function openPage(width, height, passwordRecovery) {
        const page = createTemporaryObject(pageComponent, testCase, {
            width: width, height: height || 900, services: testSupport.accountPages(),
            passwordRecovery: passwordRecovery === true
        })
        verify(page)
        tryVerify(function() { return page.pageState && !page.pageState.busy })
        waitForRendering(page)
        return page
    }
    function find(root, name) {
        const item = Util.findByName(root, name)
        verify(item, name)
        return item
    }
    function tap(item) {
        mouseClick(item, item.width / 2, item.height / 2)
    }
    function typeInto(input, text) {
        input.forceActiveFocus()
        input.selectAll()
        keyClick(Qt.Key_Backspace)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_accountButtonsStackBelow640() {
        testSupport.setAccountSnapshot(signedIn([]))
        // The buttons have the page's width less 32 (the column's margins) and 36 (the panel's):
        // 707 leaves 639, 708 leaves 640.
        const narrow = openPage(707)
        compare(find(narrow, "account-buttons").width, 639)
        const narrowGoogle = find(narrow, "account-link-google")
        const narrowOut = find(narrow, "account-sign-out")
        verify(narrowOut.y > narrowGoogle.y, "stacked")
        compare(narrowOut.x, narrowGoogle.x)
        compare(narrowOut.width, 639)

        const wide = openPage(708)
        const google = find(wide, "account-link-google")
        const apple = find(wide, "account-link-apple")
        const out = find(wide, "account-sign-out")
        compare(out.y, google.y, "one row")
        compare(apple.y, google.y)
        compare(google.width, out.width, "equal widths")
        compare(apple.x - (google.x + google.width), 8)
        compare(out.x + out.width, 640)
        compare(find(wide, "account-buttons").width, 640)
        verify(find(wide, "account-empty-state").visible)
        verify(find(wide, "account-create-club").enabled)
    }

    // The sign-in view and the new-password form (a signed-in user in password-recovery mode) show
    // their headings in either language. With KVO_TEST_SHOTS set, each is saved there.
    function test_theSignInAndNewPasswordPanelsHaveTheirTitles_data() {
        return [
            { tag: "sign-in", snapshot: { state: "signedOut" }, recovery: false, view: "account-sign-in-view",
              german: "Anmelden", english: "Sign in", shot: "account-sign-in-600x900.png" },
            { tag: "new password", snapshot: signedIn([]), recovery: true, view: "account-new-password-view",
              german: "Neues Passwort", english: "New password", shot: "account-new-password-600x900.png" },
        ]
    }
    function test_theSignInAndNewPasswordPanelsHaveTheirTitles(data) {
        testSupport.setAccountSnapshot(data.snapshot)
        const page = openPage(600, 900, data.recovery)
        const title = find(find(page, data.view), "account-panel-title")
        compare(title.text, data.german)
        verify(title.visible && !title.truncated && title.width > 0, "shown whole: " + title.width)
        waitForRendering(page)
        if (testSupport.shotsFolder() !== "")
            grabImage(page).save(testSupport.shotsFolder() + "/" + data.shot)
        KvoLocaleController.setLanguage("english")
        compare(title.text, data.english)
        KvoLocaleController.setLanguage("german")
        compare(title.text, data.german)
    }

    // A name longer than its row shows on one line, cut at its end, inside the row right of its
    // label; a line break in it counts as a space.
    function test_aLongAccountNameIsElidedInItsRow_data() {
        const longName = "Sehrlangername".repeat(12)
        return [
            { tag: "one long line", name: "Trainerin " + longName, shown: "Trainerin " + longName },
            { tag: "with a line break", name: "Trainerin\n" + longName, shown: "Trainerin " + longName },
        ]
    }
    function test_aLongAccountNameIsElidedInItsRow(data) {
        let account = signedIn([])
        account.displayName = data.name
        testSupport.setAccountSnapshot(account)
        const page = openPage(420)
        const row = find(page, "account-name-row")
        const value = find(row, "account-value")
        compare(value.text, data.shown)
        compare(value.lineCount, 1)
        verify(value.truncated, "cut: " + value.width + " of " + value.implicitWidth)
        verify(value.x >= 0 && value.x + value.width <= row.width + 0.5, value.x + " + " + value.width + " in " + row.width)
    }

    function test_createClubDialogKeepsShortNamesOpen() {
        testSupport.setAccountSnapshot(signedIn([]))
        const page = openPage(900)
        tap(find(page, "account-create-club"))
        const dialog = find(page, "createClubDialog")
        const input = find(dialog, "create-club-name-input")
        const submit = find(dialog, "create-club-submit")
        typeInto(input, "A")
        tap(submit)
        verify(Util.findByName(page, "createClubDialog") !== null, "one letter: still open")
        typeInto(input, " A ")
        keyClick(Qt.Key_Return)
        verify(Util.findByName(page, "createClubDialog") !== null, "one letter with spaces: still open")
        compare(testSupport.accountCalls(), [])
        typeInto(input, " TSV Nord ")
        tap(submit)
        tryVerify(function() { return JSON.stringify(testSupport.accountCalls()) === JSON.stringify(["createClubWorkspace TSV Nord"]) })
        tryVerify(function() { return Util.findByName(page, "createClubDialog") === null })
        tryCompare(find(page, "account-notice-text"), "text", "Verein wurde angelegt.")
    }

    function test_addAccessOffersAdminToTheOwnerOnly() {
        testSupport.setAccountSnapshot(signedIn([
            club("ws-o", "TSV Owner", "owner", [member("u-1", "Coach", "coach@example.test", "owner")]),
            club("ws-a", "TSV Admin", "admin", [member("u-1", "Coach", "coach@example.test", "admin")]),
            club("ws-t", "TSV Trainer", "trainer", [member("u-1", "Coach", "coach@example.test", "trainer")])
        ]))
        const page = openPage(900)
        // The panels are made anew whenever the page's snapshot changes.
        const clubPanels = function() {
            const found = []
            const collect = function(item) {
                if (item.objectName === "club-account-panel")
                    found.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    collect(item.children[i])
            }
            collect(page)
            return found
        }
        const panels = clubPanels()
        compare(panels.length, 3)
        compare(panels[2].panelTitle, "TSV Trainer")
        verify(!find(panels[2], "club-add-member").visible, "a trainer adds nobody")

        const expectations = [["trainer", "technician", "viewer", "admin"], ["trainer", "technician", "viewer"]]
        for (let p = 0; p < 2; ++p) {
            tryVerify(function() { return !page.pageState.busy })
            const button = find(clubPanels()[p], "club-add-member")
            verify(button.visible && button.enabled)
            // Scrolled into view first.
            const scroller = find(page, "account-scroller")
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                         button.mapToItem(scroller.contentItem, 0, 0).y - 200)
            waitForRendering(page)
            tap(button)
            const dialog = find(page, "addClubMemberDialog")
            for (const role of ["trainer", "technician", "viewer", "admin"]) {
                const shown = Util.findByName(dialog, "club-member-role-" + role) !== null
                compare(shown, expectations[p].indexOf(role) >= 0, role)
            }
            compare(dialog.dialogState.role, "trainer")
            const add = find(dialog, "club-member-submit")
            verify(!add.enabled)
            typeInto(find(dialog, "club-member-email-field-input"), " zoe@example")
            verify(!add.enabled)
            keyClick(".")
            keyClick("t")
            verify(add.enabled)
            verify(find(dialog, "club-member-role-trainer").highlighted)
            if (p === 0) {
                tap(find(dialog, "club-member-role-admin"))
                verify(find(dialog, "club-member-role-admin").highlighted)
                verify(!find(dialog, "club-member-role-trainer").highlighted)
            }
            tap(add)
            tryVerify(function() { return Util.findByName(page, "addClubMemberDialog") === null })
        }
        tryVerify(function() { return testSupport.accountCalls().length === 2 })
        compare(testSupport.accountCalls(), ["addClubMember zoe@example.t admin ws-o",
                                             "addClubMember zoe@example.t trainer ws-a"])
    }

    // A notice below the window's edge (here under two clubs and the website button) is scrolled
    // into view when it appears. With KVO_TEST_SHOTS set, the page is saved there as it shows then.
    function test_aResultNoticeIsScrolledIntoView() {
        testSupport.setAccountSnapshot(signedIn([
            club("ws-o", "TSV Korvanto", "owner", [member("u-1", "Coach", "coach@example.test", "owner"),
                                                   member("u-2", "Mara", "mara@example.test", "admin"),
                                                   member("u-3", "Tom", "tom@example.test", "trainer")]),
            club("ws-n", "Cheer Academy Nord", "trainer", [member("u-1", "Coach", "coach@example.test", "trainer")])
        ]))
        const page = openPage(1280, 720)
        const scroller = find(page, "account-scroller")
        const button = find(page, "club-add-member")
        scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                     button.mapToItem(scroller.contentItem, 0, 0).y - 200)
        waitForRendering(page)
        const before = scroller.contentY
        tap(button)
        const dialog = find(page, "addClubMemberDialog")
        typeInto(find(dialog, "club-member-email-field-input"), "zoe@example.test")
        tap(find(dialog, "club-member-submit"))
        tryVerify(function() { return Util.findByName(page, "addClubMemberDialog") === null })
        const notice = find(page, "account-notice")
        tryCompare(find(notice, "account-notice-text"), "text", "Coach wurde hinzugefügt.")
        waitForRendering(page)
        if (testSupport.shotsFolder() !== "")
            grabImage(page).save(testSupport.shotsFolder() + "/account-notice-1280x720.png")
        tryVerify(function() {
            const top = notice.mapToItem(scroller, 0, 0).y
            return top >= 0 && top + notice.height <= scroller.height
        }, 5000, "the notice is in view: " + notice.mapToItem(scroller, 0, 0).y + " + " + notice.height
                 + " in " + scroller.height)
        verify(scroller.contentY > before, "scrolled on")
    }

    // Every text of the page and its views follows a change of the language while the page shows.
    function test_textsFollowTheLanguage() {
        testSupport.setAccountSnapshot(signedIn([club("ws-o", "TSV", "owner", [member("u-1", "Coach", "", "owner")])]))
        KvoLocaleController.setLanguage("german")
        const page = openPage(900)
        const texts = function() {
            return [find(page, "account-sign-out").label, find(page, "account-website").label,
                    find(page, "club-add-member").label, find(page, "account-deletion").label]
        }
        compare(texts(), ["Abmelden", "Korvanto-Webseite öffnen", "Zugang hinzufügen", "Kontolöschung anfragen"])
        KvoLocaleController.setLanguage("english")
        compare(texts(), ["Sign out", "Open Korvanto website", "Add access", "Request account deletion"])
        KvoLocaleController.setLanguage("german")
        compare(texts()[0], "Abmelden")
    }

    function test_memberRows() {
        testSupport.setAccountSnapshot(signedIn([
            club("ws-o", "TSV", "owner", [member("u-1", "Coach", "coach@example.test", "owner"),
                                           member("u-9", "Tom", "", "trainer")]),
            // The member procedure failed: the club lists only the user.
            club("ws-n", "Nord", "trainer", [member("u-1", "Coach", "", "trainer")])
        ]))
        const page = openPage(900)
        const names = []
        const rows = []
        const collect = function(item) {
            if (item.objectName === "workspace-member-row")
                rows.push(item)
            for (let i = 0; i < item.children.length; ++i)
                collect(item.children[i])
        }
        collect(page)
        compare(rows.length, 3)
        compare(find(rows[0], "workspace-member-name").text, "Coach (du)")
        verify(find(rows[0], "workspace-member-email").visible)
        compare(find(rows[1], "workspace-member-name").text, "Tom")
        verify(!find(rows[1], "workspace-member-email").visible, "no e-mail: one line")
        compare(find(rows[2], "workspace-member-name").text, "Coach (du)")
    }

    function test_thePillReloadsOnceWhenThePageItOpenedCloses() {
        testSupport.setAccountSnapshot(signedIn([]))
        let closed = null
        const pill = createTemporaryObject(pillComponent, testCase, {
            card: true, accountService: testSupport.fakeAccountService(),
            openAccountCallback: function(closedCallback) { closed = closedCallback }
        })
        verify(pill)
        tryCompare(find(pill, "account-label"), "text", "Angemeldet: Coach")
        const loads = testSupport.accountLoads()
        mouseClick(find(pill, "account-card"))
        verify(typeof closed === "function")
        compare(testSupport.accountLoads(), loads, "opening does not reload")
        testSupport.setAccountSnapshot({ state: "signedOut" })
        closed()
        compare(testSupport.accountLoads(), loads + 1)
        tryCompare(find(pill, "account-label"), "text", "Nicht angemeldet")
    }
}
