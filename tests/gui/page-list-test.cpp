// The page list on a private X server: its items, selection and marks read
// back from the real Motif list, driven by its own actions and callbacks.
#include <gtest/gtest.h>

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <set>
#include <string>
#include <vector>

#include "../base/private-xvfb.h"
#include "base/globals.h"
#include "base/resources.h"
#include "base/timers.h"
#include "dvi/page-index.h"
#include "gui/page-list.h"

namespace {

// Each case opens a made-up document, acts on one shared list widget, and compares up to three
// views: the marks in the page data, the text of the items, and the list's selection. The
// callbacks installed by SetUp write into these three vectors, so a case can also check which
// requests the list sent out. Pages count from 0 but list positions and the sets of marks count
// from 1, so page 6 is position 7.
std::vector<int> selected_pages, wheeled_pages, have_marked_calls;

// One server, display and list for all cases: Motif keeps per-display
// caches that a second display in one process would trip over.
struct PageList : ::testing::Test {
    static inline private_xvfb *server = nullptr;
    // Stays null when the suite setup returns early, which SetUp checks before each case.
    static inline Widget list = nullptr;

    static void SetUpTestSuite() {
        server = new private_xvfb("640x2000x24");
        if (server->name().empty())
            return;
        init_global_state();
        setup_sigalarm();
        XtToolkitInitialize();
        G_app_context = XtCreateApplicationContext();
        int argc = 0;
        G_display = XtOpenDisplay(G_app_context, server->name().c_str(), "pemu", "Pemu", nullptr, 0, &argc, nullptr);
        // This return also leaves the list null, but the server has a name by now, so the cases
        // fail at the assertion in SetUp.
        if (G_display == nullptr)
            return;
        G_screen = DefaultScreenOfDisplay(G_display);
        globals.widgets.top_level = XtVaAppCreateShell("pemu", "Pemu", applicationShellWidgetClass, G_display,
                                                       XmNwidth, 200, XmNheight, 400, nullptr);
        Widget form = XmCreateForm(globals.widgets.top_level, const_cast<char *>("form"), nullptr, 0);
        Arg args[1];
        XtSetArg(args[0], XmNvisibleItemCount, 20);
        list = XmCreateScrolledList(form, const_cast<char *>("PageList"), args, 1);
        // XmCreateScrolledList returns the inner list, while the form's direct child is the
        // scrolled window around it. The attachments therefore go on the parent.
        XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                      XmNleftAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(list);
        // The page's scrolled window beside it, as the main window has it.
        globals.widgets.scrolled_win = XtVaCreateManagedWidget(
            "mainWindow", xmScrolledWindowWidgetClass, form, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
            XtParent(list), XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
            XmNbottomAttachment, XmATTACH_FORM, XmNwidth, 100, nullptr);
        XtManageChild(form);
        // Realizing creates the X windows. button() and wheel() put XtWindow(list) into their
        // events and need it to exist.
        XtRealizeWidget(globals.widgets.top_level);
    }
    static void TearDownTestSuite() {
        pageinfo_deallocate();
        delete server; // the client goes with its server
        server = nullptr;
    }

    void SetUp() override {
        // The check for the server comes before the one for the list, because without a server the
        // list is null as well.
        SKIP_WITHOUT_XVFB(*server);
        ASSERT_NE(list, nullptr);
        // Some cases change these two settings, and they outlive a case, so each one starts again
        // from all parts shown and plain page counting.
        resource.expert_mode = XPRT_SHOW_ALL;
        resource.use_tex_pages = False;
        selected_pages.clear();
        wheeled_pages.clear();
        have_marked_calls.clear();
        // Clears the whole structure first, so that no callback from an earlier case survives
        // beside the three set here.
        pagelist_procs = {};
        pagelist_procs.page_selected = [](int p) { selected_pages.push_back(p); };
        pagelist_procs.page_wheeled = [](int p) { wheeled_pages.push_back(p); };
        // The flag is stored as an int, 0 or 1.
        pagelist_procs.have_marked = [](bool any) { have_marked_calls.push_back(any); };
    }

    // A document of the TeX page numbers given.
    void open(const std::vector<int> &numbers, int current = 0) {
        // Drops the previous document's page data, marks included, before the page count changes.
        pageinfo_deallocate();
        total_pages = static_cast<int>(numbers.size());
        pageinfo_allocate(total_pages + 1);
        for (int i = 0; i < total_pages; ++i)
            pageinfo_set_number(i, numbers[static_cast<size_t>(i)]);
        current_page = current;
        // Comes last because the list is built from the page count, the numbers and the current
        // page. With current 4, position 5 is selected straight after this call.
        create_pagelist(list);
    }
    void open_pages(int n) {
        std::vector<int> numbers;
        for (int i = 1; i <= n; ++i)
            numbers.push_back(i);
        open(numbers);
    }

    std::vector<std::string> items() const {
        XmStringTable table = nullptr;
        int count = 0;
        // The table belongs to the list and must not be freed here. Only the text that
        // XmStringUnparse allocates for each item is released.
        XtVaGetValues(list, XmNitems, &table, XmNitemCount, &count, nullptr);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            char *text = static_cast<char *>(XmStringUnparse(table[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                             nullptr, 0, XmOUTPUT_ALL));
            out.push_back(text);
            XtFree(text);
        }
        return out;
    }
    std::vector<int> selected_positions() const {
        int *pos = nullptr, n = 0;
        std::vector<int> out;
        // Motif returns False when nothing is selected, which gives an empty vector. Otherwise it
        // allocates the array, and the caller has to free it.
        if (XmListGetSelectedPos(list, &pos, &n)) {
            out.assign(pos, pos + n);
            XtFree(reinterpret_cast<char *>(pos));
        }
        return out;
    }
    // Adds 1 to each page so that the result compares directly with starred(), which reads the
    // same marks from the item texts.
    static std::set<int> marked() {
        std::set<int> out;
        for (int i = 0; i < total_pages; ++i)
            if (pageinfo_is_marked(i))
                out.insert(i + 1);
        return out;
    }
    // Marks, counted from 1, shown by the items' first character.
    std::set<int> starred() const {
        std::set<int> out;
        std::vector<std::string> all = items();
        for (size_t i = 0; i < all.size(); ++i)
            if (!all[i].empty() && all[i][0] == '*')
                out.insert(static_cast<int>(i) + 1);
        return out;
    }
    // Toggling sets a mark only on an unmarked page, so call this on a freshly opened document.
    void set_marks(const std::set<int> &pages) {
        for (int p : pages)
            toggle_page_mark(p - 1);
    }

    int item_y(int position) const {
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        // Motif gives bounds only for items now in view, so callers use short documents of at most
        // 12 pages.
        XmListPosToBounds(list, position, &x, &y, &w, &h);
        return y + h / 2;
    }
    // Builds the event by hand and runs the action directly, so its effect can be checked at once
    // without an event loop. dy moves the pointer away from the middle of the item, in pixels.
    void button(const char *action, int type, int position, unsigned state = 0, int dy = 0) {
        XEvent ev = {};
        ev.type = type;
        ev.xany.display = G_display;
        ev.xany.window = XtWindow(list);
        // The motion and button records share one union, so only the one matching the event type
        // is filled. A held button shows in a motion event's state, hence Button2Mask.
        if (type == MotionNotify) {
            ev.xmotion.y = item_y(position) + dy;
            ev.xmotion.state = state | Button2Mask;
        } else {
            ev.xbutton.y = item_y(position) + dy;
            ev.xbutton.button = Button2;
            ev.xbutton.state = state;
        }
        String params[] = {const_cast<char *>("ListButtonMotion")};
        XtCallActionProc(list, action, &ev, params, 1);
    }
    void wheel(unsigned b) {
        XEvent ev = {};
        ev.type = ButtonPress;
        ev.xany.display = G_display;
        ev.xany.window = XtWindow(list);
        ev.xbutton.button = b;
        // Unlike button(), this goes through Xt's dispatching, so the list's own event handling
        // has to pick up the wheel button.
        XtDispatchEvent(&ev);
    }
};

TEST_F(PageList, LabelsTakeTheWidestTexNumber) {
    // A label is the number right-aligned to the given width with two blanks on each side. The
    // item text adds a star or blank and another blank in front, and two blanks behind.
    EXPECT_EQ(pagelist_label(7, 2), "   7  ");
    EXPECT_EQ(pagelist_label(-3, 2), "  -3  ");
    EXPECT_EQ(pagelist_label(120, 2), "  120  "); // a wider number widens its item
    EXPECT_EQ(pagelist_item_text(true, "  1  "), "*   1    ");
    EXPECT_EQ(pagelist_item_text(false, "  1  "), "    1    ");

    std::vector<int> numbers;
    // The numbers run from -3 to 7, so the widest, -3, takes two characters. Page 120 then exceeds
    // that width and its item becomes one character longer.
    for (int i = 0; i < 120; ++i)
        numbers.push_back(-3 + i % 11);
    resource.use_tex_pages = False;
    open(numbers, 4);
    EXPECT_EQ(pagelist_label_width(), 2);
    std::vector<std::string> all = items();
    ASSERT_EQ(all.size(), 120u);
    EXPECT_EQ(all[0], "     1    ");
    EXPECT_EQ(all[119], "    120    ");
    EXPECT_EQ(selected_positions(), std::vector<int>{5});

    // Relabelled with TeX numbers, each marked item has its one mark.
    toggle_page_mark(0);
    // Pages 0 and 10 are marked before the relabelling, so the new texts must pick up existing
    // marks. Page 10 has the TeX number -3 + 10 = 7.
    toggle_page_mark(10);
    resource.use_tex_pages = True;
    refresh_pagelist(total_pages, current_page);
    all = items();
    EXPECT_EQ(all[0], "*   -3    ");
    EXPECT_EQ(all[10], "*    7    ");
    EXPECT_EQ(all[1], "    -2    ");
    EXPECT_EQ(starred(), (std::set<int>{1, 11}));
    EXPECT_EQ(selected_positions(), std::vector<int>{5});
    EXPECT_FALSE(have_marked_calls.empty());
    EXPECT_TRUE(have_marked_calls.back());
}

TEST_F(PageList, MarkModes) {
    struct {
        int pages;
        std::set<int> before;
        int mode;
        std::set<int> after;
    } cases[] = {
        {5, {2}, 1, {1, 2, 3, 5}},
        {5, {2}, 2, {4}},
        {5, {2}, -1, {1, 2, 3, 4, 5}},
        {5, {1, 4}, 0, {}},
        {5, {2}, 3, {2}}, // other values change nothing
        {6, {}, 2, {2, 4, 6}},
    };
    // Mode 1 adds the odd pages and mode 2 flips the even ones: with 2 marked among five pages,
    // mode 2 clears 2 and sets 4. Mode -1 marks all pages and 0 clears them.
    for (const auto &c : cases) {
        open_pages(c.pages);
        set_marks(c.before);
        // Forgets reports from opening and marking, so the count below covers the mode call alone.
        have_marked_calls.clear();
        pagelist_mark_pages(c.mode);
        EXPECT_EQ(marked(), c.after) << "mode " << c.mode;
        EXPECT_EQ(starred(), c.after) << "mode " << c.mode;
        // One report per call, not one per page, and mode 3 reports too although it changes
        // nothing.
        ASSERT_EQ(have_marked_calls.size(), 1u);
        EXPECT_EQ(static_cast<bool>(have_marked_calls[0]), !c.after.empty());
    }
}

TEST_F(PageList, TogglingTheCurrentPageKeepsItSelected) {
    open_pages(8);
    // Page 3 is position 4, so the mark and the selection both read back as 4.
    pagelist_set_current(3);
    toggle_page_mark(3);
    EXPECT_EQ(marked(), std::set<int>{4});
    EXPECT_EQ(selected_positions(), std::vector<int>{4});
    toggle_page_mark(5); // another page: the selection stays where it is
    EXPECT_EQ(selected_positions(), std::vector<int>{4});
    toggle_page_mark(8);  // beyond the pages
    toggle_page_mark(-1);
    EXPECT_EQ(marked(), (std::set<int>{4, 6}));
}

TEST_F(PageList, ShiftButtonTwoExtendsTheMarks) {
    struct {
        std::set<int> before;
        int click;
        std::set<int> after;
    } cases[] = {
        {{}, 3, {1, 2, 3}},
        {{6, 7, 8}, 3, {3, 4, 5, 6, 7, 8}},
        {{6, 7, 8}, 10, {6, 7, 8, 9, 10}},
        {{2, 6}, 4, {1, 2, 3, 4, 6}}, // between the marks: from the start
    };
    // Without marks the range starts at item 1. A click outside the marks fills the gap to the
    // nearest one: with 6 to 8 marked, clicking 3 adds 3 to 5, and clicking 10 adds 9 and 10.
    for (const auto &c : cases) {
        open_pages(12);
        set_marks(c.before);
        button("ListDragMark", ButtonPress, c.click, ShiftMask);
        EXPECT_EQ(marked(), c.after) << "click " << c.click;
        EXPECT_EQ(starred(), c.after) << "click " << c.click;
    }
}

TEST_F(PageList, ButtonTwoDragTogglesAndTurnsBack) {
    // Down from 4 to 7, then back up to 6: the first motion upwards, still
    // inside 7, toggles 7 again, entering 6 toggles 6 again.
    open_pages(12);
    button("ListSetMark", ButtonPress, 4);
    for (int p : {5, 6, 7})
        button("ListSetMark", MotionNotify, p);
    EXPECT_EQ(marked(), (std::set<int>{4, 5, 6, 7}));
    // Two pixels up from the middle is still inside item 7, so only the change of direction can
    // toggle it.
    button("ListSetMark", MotionNotify, 7, 0, -2);
    button("ListSetMark", MotionNotify, 6);
    button("ListSetMark", ButtonRelease, 6);
    EXPECT_EQ(marked(), (std::set<int>{4, 5}));
    EXPECT_EQ(starred(), (std::set<int>{4, 5}));

    // Staying on one item toggles it once; a press below the items nothing.
    open_pages(3);
    button("ListSetMark", ButtonPress, 2);
    button("ListSetMark", MotionNotify, 2, 0, 1);
    button("ListSetMark", ButtonRelease, 2);
    EXPECT_EQ(marked(), std::set<int>{2});
    // 200 pixels below the middle of the last item lies past all three items.
    button("ListSetMark", ButtonPress, 3, 0, 200);
    EXPECT_EQ(marked(), std::set<int>{2});
}

TEST_F(PageList, SelectingAnItemAsksForItsPage) {
    open_pages(10);
    // True makes Motif run the selection callback, as a user's click would. Position 7 must arrive
    // as page 6.
    XmListSelectPos(list, 7, True);
    EXPECT_EQ(selected_pages, std::vector<int>{6});
    EXPECT_EQ(selected_positions(), std::vector<int>{7});
}

TEST_F(PageList, WheelPagesAndStopsAtTheEnds) {
    open_pages(3);
    // The recorder does not move current_page, so both wheel steps start from page 1 and ask for 2
    // and 0.
    current_page = 1;
    wheel(Button5);
    wheel(Button4);
    EXPECT_EQ(wheeled_pages, (std::vector<int>{2, 0}));
    wheeled_pages.clear();
    current_page = 2;
    wheel(Button5);
    current_page = 0;
    wheel(Button4);
    EXPECT_TRUE(wheeled_pages.empty());
}

TEST_F(PageList, SetCurrentScrollsWithOneItemOfContext) {
    open_pages(100);
    int top = 0;
    pagelist_set_current(50);
    EXPECT_EQ(selected_positions(), std::vector<int>{51});
    int visible = 0;
    // The visible count is read back rather than taken as the 20 asked for, since the form may
    // resize the list.
    XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    // Page 50 is position 51, so the last visible item must be 52.
    EXPECT_EQ(top + visible - 1, 52); // the item after the current one shows too
    pagelist_set_current(10);
    XtVaGetValues(list, XmNtopItemPosition, &top, nullptr);
    EXPECT_EQ(top, 10); // the item before it on top
    // The last page has no item after it, so the list ends at position 100 with no context below.
    pagelist_set_current(99);
    XtVaGetValues(list, XmNtopItemPosition, &top, nullptr);
    EXPECT_EQ(top + visible - 1, 100);
}

TEST_F(PageList, ShowingAndHidingSetsThePageAreaFromTheBit) {
    open_pages(3);
    auto page_x = [] {
        Position x = 0;
        XtVaGetValues(globals.widgets.scrolled_win, XmNx, &x, nullptr);
        return static_cast<int>(x);
    };
    Widget list_sw = XtParent(list);
    int shown_x = page_x();
    // A shown list must take some room, or the comparison with 0 for the hidden list would prove
    // nothing.
    ASSERT_GT(shown_x, 0);
    // Called twice each way (a revert of the preferences calls it anyway):
    // the page area must not move on by the list's width.
    for (int round = 0; round < 2; ++round) {
        // toggle_pagelist() follows this bit rather than flipping the state, so the second call in
        // a row must change nothing.
        resource.expert_mode = XPRT_SHOW_ALL & ~XPRT_SHOW_PAGELIST;
        toggle_pagelist();
        toggle_pagelist();
        EXPECT_FALSE(XtIsManaged(list_sw));
        EXPECT_EQ(page_x(), 0); // a hidden list takes no room
        resource.expert_mode = XPRT_SHOW_ALL;
        toggle_pagelist();
        toggle_pagelist();
        EXPECT_TRUE(XtIsManaged(list_sw));
        EXPECT_EQ(page_x(), shown_x);
    }
}

} // namespace
