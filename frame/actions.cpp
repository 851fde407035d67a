// The action table: every command of pemu by name.
#include "frame/actions.h"

#include "frame/action-procs.h"

namespace {

XtActionsRec action_table[] = {
    {const_cast<String>("digit"), Act_digit},
    {const_cast<String>("switch-mode"), Act_switch_mode},
    {const_cast<String>("ruler-mode"), Act_ruler_mode},
    {const_cast<String>("text-mode"), Act_text_mode},
    {const_cast<String>("minus"), Act_minus},
    {const_cast<String>("recent-files"), Act_recent_files},
    {const_cast<String>("quit"), Act_quit},
    {const_cast<String>("quit-confirm"), Act_quit_confirm},
    {const_cast<String>("print"), Act_print},
    {const_cast<String>("save"), Act_save},
    {const_cast<String>("find"), Act_find},
    {const_cast<String>("find-next"), Act_find_next},
    {const_cast<String>("help"), Act_help},
    {const_cast<String>("goto-page"), Act_goto_page},
    {const_cast<String>("use-tex-pages"), Act_use_tex_pages},
    {const_cast<String>("forward-page"), Act_forward_page},
    {const_cast<String>("back-page"), Act_back_page},
    {const_cast<String>("toggle-mark"), Act_toggle_mark},
    {const_cast<String>("declare-page-number"), Act_declare_page_number},
    {const_cast<String>("home"), Act_home},
    {const_cast<String>("home-or-top"), Act_home_or_top},
    {const_cast<String>("end-or-bottom"), Act_end_or_bottom},
    {const_cast<String>("center"), Act_center},
    {const_cast<String>("set-keep-flag"), Act_set_keep_flag},
    {const_cast<String>("ruler-snap-origin"), Act_ruler_snap_origin},
    {const_cast<String>("left"), Act_left},
    {const_cast<String>("right"), Act_right},
    {const_cast<String>("up"), Act_up},
    {const_cast<String>("down"), Act_down},
    {const_cast<String>("up-or-previous"), Act_up_or_previous},
    {const_cast<String>("down-or-next"), Act_down_or_next},
    {const_cast<String>("set-margins"), Act_set_margins},
    {const_cast<String>("show-display-attributes"), Act_show_display_attributes},
    {const_cast<String>("set-shrink-factor"), Act_set_shrink_factor},
    {const_cast<String>("shrink-to-dpi"), Act_shrink_to_dpi},
    {const_cast<String>("set-density"), Act_set_density},
    {const_cast<String>("change-density"), Act_change_density},
    {const_cast<String>("fullscreen"), Act_fullscreen},
    {const_cast<String>("set-greyscaling"), Act_set_greyscaling},
    {const_cast<String>("set-color"), Act_set_color},
    {const_cast<String>("set-ps"), Act_set_ps},
    {const_cast<String>("htex-back"), Act_htex_back},
    {const_cast<String>("htex-forward"), Act_htex_forward},
    {const_cast<String>("htex-anchorinfo"), Act_htex_anchorinfo},
    {const_cast<String>("set-gs-alpha"), Act_set_gs_alpha},
    {const_cast<String>("set-expert-mode"), Act_set_expert_mode},
    {const_cast<String>("reread-dvi-file"), Act_reread_dvi_file},
    {const_cast<String>("select-dvi-file"), Act_select_dvi_file},
    {const_cast<String>("discard-number"), Act_discard_number},
    {const_cast<String>("drag"), Act_drag},
    {const_cast<String>("wheel"), Act_wheel},
    {const_cast<String>("motion"), Act_motion},
    {const_cast<String>("release"), Act_release},
    {const_cast<String>("source-special"), Act_source_special},
    {const_cast<String>("show-source-specials"), Act_show_source_specials},
    {const_cast<String>("source-what-special"), Act_source_what_special},
    {const_cast<String>("unpause-or-next"), Act_unpause_or_next},
    {const_cast<String>("set-papersize"), Act_set_papersize},
    {const_cast<String>("set-paper-landscape"), Act_set_paper_landscape},
    {const_cast<String>("load-url"), Act_load_url},
    {const_cast<String>("pagehistory-clear"), Act_pagehistory_clear},
    {const_cast<String>("pagehistory-back"), Act_pagehistory_back},
    {const_cast<String>("pagehistory-forward"), Act_pagehistory_forward},
    {const_cast<String>("pagehistory-delete-backward"), Act_pagehistory_delete_backward},
    {const_cast<String>("pagehistory-delete-forward"), Act_pagehistory_delete_forward},
    {const_cast<String>("prefs-dialog"), Act_prefs_dialog},
};

XtActionsRec magnifier_actions[] = {
    {const_cast<String>("magnifier"), Act_magnifier},
    {const_cast<String>("do-href"), Act_do_href},
    {const_cast<String>("do-href-newwindow"), Act_do_href_newwindow},
    {const_cast<String>("switch-magnifier-units"), Act_switch_magnifier_units},
};

} // namespace

Cardinal get_num_actions() { return XtNumber(action_table); }
XtActionsRec *get_action_table() { return action_table; }
Cardinal get_num_magnifier_actions() { return XtNumber(magnifier_actions); }
XtActionsRec *get_magnifier_actions() { return magnifier_actions; }
