// The game schema in code. Each column carries its join-id column, its type, whether its
// name (N) or its id (D) is ours, the table its keys name and the readers that read it.
// Where two readers disagree the choice is settled here once and commented.
#include "tools/worldgen/WG_Schema.h"
#include <algorithm>

namespace
{
// Short names keep each column on one line in the arrays below, and the unnamed namespace keeps
// them out of other source files. The type decides which setter can fill a column: in the row
// writer li() accepts only LI and lf() only LF, so a type changed here also changes the call that
// writes the column.
const EDATATYPE I = EDATATYPE_Int;
const EDATATYPE F = EDATATYPE_Float;
const EDATATYPE S = EDATATYPE_String;
const EDATATYPE LI = EDATATYPE_ListInt;
const EDATATYPE LF = EDATATYPE_ListFloat;
// The flags are bits joined with a bitwise or, and 0 means that neither the name nor the id is
// marked as ours. WG_fn_bDefineSchema hands only name, type and id to the database, so the flags
// change nothing in the tables it defines.
const ui32x N = WG_OUR_NAME;
const ui32x D = WG_OUR_ID;
// Z goes on columns that hold a key, where zero stands for no row. A key column without it, such
// as fkIDteam in s_aContractCyclist, is declared as one that names a row.
const ui32x Z = WG_ZERO_NONE;
const ui32x NZ = WG_OUR_NAME | WG_ZERO_NONE;
const ui32x DZ = WG_OUR_ID | WG_ZERO_NONE;
// In the arrays below, the columns with both marks have an empty reader list, so no process is
// recorded as depending on their name or id.
const ui32x NDZ = WG_OUR_NAME | WG_OUR_ID | WG_ZERO_NONE;
const ui32x ND = WG_OUR_NAME | WG_OUR_ID;


// The 0x2D beside fkIDteam is the id of DYN_team, the table whose keys it holds. The column's own
// join id is built from this table's id, 0x08, and the column id, which gives 0x0801.
const WG_SColumn s_aSplitTeam[] = {
    {0x00, "IDsplit_team", I, N, 0, ""},
    {0x01, "fkIDteam", I, N, 0x2D, "IRS2_Cyclist"},
    {0x02, "gene_i_sprint", I, N, 0, "IRS2_Cyclist"},
    {0x03, "gene_f_time", F, N, 0, "IRS2_Cyclist"},
    {0x04, "gene_i_count", I, N, 0, "IRS2_Cyclist"},
};
// Close to s_aSplitTeam but with other ids: the sprint is 0x01 here and 0x02 there, and the
// owner's key is 0x02 here and 0x01 there. Both are integers, so a write that mixes up the two
// tables passes the type check and lands in the wrong column.
const WG_SColumn s_aSplit[] = {
    {0x00, "IDsplit", I, N, 0, ""},
    {0x01, "gene_i_sprint", I, N, 0, "IRS2_Cyclist"},
    {0x02, "fkIDcyclist", I, N, 0x11, "IRS2_Cyclist"},
    {0x03, "gene_f_time", F, N, 0, "IRS2_Cyclist"},
};
// 0x0F07: "finan_i_period_date_begin" (Process_InterSeason) is kept; the transfer and finance
// processes name the signing date gene_i_date, which has its own column holding the same date.
const WG_SColumn s_aContractCyclist[] = {
    {0x00, "IDcontract_cyclist", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Finance"},
    {0x02, "fkIDteam", I, 0, 0x2D, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Finance"},
    {0x04, "finan_f_period_wage", F, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Finance"},
    {0x05, "finan_i_period_date_end", I, 0, 0, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Finance"},
    {0x07, "finan_i_period_date_begin", I, 0, 0, "Process_InterSeason"},
    {0x0A, "gene_b_active_contract", I, 0, 0, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Finance"},
    {0x0B, "gene_i_date", I, D, 0, "Process_Transfer2 Process_Transfer_IA Process_Finance"},
};
// The three result counts keep the ids their reader uses, which leaves 0x06 and 0x07 free.
// DYN_manager points back here through fkIDcontract_manager and fkIDxchange_manager, so a contract
// row and its manager row name each other and have to be written to agree.
const WG_SColumn s_aContractManager[] = {
    {0x00, "IDcontract_manager", I, 0, 0, ""},
    {0x01, "fkIDmanager", I, D, 0x1E, "Process_TeamManager"},
    {0x02, "fkIDteam", I, D, 0x2D, "Common Process_Classification Process_TeamManager"},
    {0x03, "gene_i_year", I, D, 0, "Process_TeamManager"},
    {0x04, "gene_i_budget_class", I, D, 0, "Process_TeamManager"},
    {0x05, "gene_b_fired", I, D, 0, "Process_TeamManager"},
    {0x08, "gene_i_wins", I, N, 0, "Process_Classification"},
    {0x09, "gene_i_second_places", I, N, 0, "Process_Classification"},
    {0x0A, "gene_i_third_places", I, N, 0, "Process_Classification"},
};
// DYN_cyclist: where the transfer processes and the season processes name one column
// differently, one name is kept and the other readers use the join id: 0x06
// gene_i_reset_on_signing (trait C of CyclistMoral, cleared on joining by Process_InterSeason);
// 0x0D fkIDstatut_valid (Process_Classification joins it by name; gene_i_term of the transfers);
// 0x0F gene_i_term_previous (CyclistMoral gives no name); 0x10 gene_i_term_contract (key of
// table 0x54 for CyclistMoral); 0x54 value_f_best_caracs (Common; the rider's level
// gene_i_value of the transfers, read as a float); 0x59 gene_f_morale (CyclistMoral;
// gene_f_moral of Process_Transfer_IA); 0x5A gene_f_freshness (Process_Transfer_IA; the morale
// cap of CyclistMoral).
const WG_SColumn s_aCyclist[] = {
    {0x00, "IDcyclist", I, 0, 0, ""},
    {0x01, "fkIDrace", I, Z, 0x85, "GameManager_Abstract GameManager_Career Process_Classification Roster Process_PrepareTeamsForStage"},
    {0x02, "gene_i_generation_a", I, N, 0, "Process_InterSeason"},
    {0x03, "gene_i_generation_b", I, N, 0, "Process_InterSeason"},
    {0x04, "gene_i_generation_c", I, N, 0, "Process_InterSeason"},
    {0x05, "fkIDteam", I, 0, 0x2D, "GameManager_Abstract Common CyclistMoral CyclistDiscussion GameManager_Library"},
    {0x06, "gene_i_reset_on_signing", I, 0, 0, "CyclistMoral Process_InterSeason Process_Transfer_IA"},
    {0x07, "fkIDladder_team", I, NZ, 0x2D, "GameManager_Library"},
    {0x08, "fkIDcountry", I, 0, 0x4E, "GameManager_Abstract Roster Process_Classification Process_FindLeaderTypes Process_InterSeason Process_InscriptionSeason"},
    {0x0A, "fkIDcyclist_state", I, 0, 0x53, "GameManager_Abstract GameManager_Career Common Roster Process_Classification Process_ProgramLeader Process_Training"},
    {0x0B, "fkIDtype_leader", I, 0, 0, "CyclistDiscussion Roster Process_FindLeaderTypes Process_ProgramLeader Process_Forme Process_InscriptionSeason Process_Transfer2"},
    {0x0C, "fkIDinjury", I, Z, 0x1C, "GameManager_Career Process_Injuries"},
    {0x0D, "fkIDstatut_valid", I, 0, WG_T_CYCLIST_STATUT, "CyclistMoral Process_Classification Process_InterSeason"},
    {0x0E, "gene_i_statut", I, N, WG_T_CYCLIST_STATUT, "CyclistMoral"},
    {0x0F, "gene_i_term_previous", I, 0, WG_T_CYCLIST_STATUT, "CyclistMoral Process_Transfer2"},
    {0x10, "gene_i_term_contract", I, 0, 0x54, "CyclistMoral Process_Transfer2"},
    {0x11, "gene_i_trait_a", I, 0, 0, "CyclistMoral Process_InterSeason Process_Transfer2"},
    {0x12, "gene_i_trait_b", I, 0, 0, "CyclistMoral Process_InterSeason Process_Transfer2"},
    {0x13, "gene_i_trait_d", I, N, 0, "Process_InterSeason"},
    {0x14, "fkIDxchange_cyclist", I, Z, 0x0F, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x16, "gene_i_col_16", I, N, 0, "Process_InterSeason"},
    {0x17, "fkIDladder_cyclist", I, Z, 0x6D, "GameManager_Library Roster Process_PrepareTeamsForStage"},
    {0x18, "training_i_type", I, Z, 0xA1, "Process_Training Process_TrainingCamps"},
    {0x19, "training_f_current_ratio", F, 0, 0, "Process_Training Process_TrainingCamps"},
    {0x1A, "training_f_ratio", F, 0, 0, "Process_ProgramLeader Process_Training"},
    {0x1B, "gene_i_col_1b", I, N, 0, "Process_InterSeason"},
    {0x1D, "gene_sz_lastname", S, 0, 0, "Process_Classification Process_InterSeason Process_TeamManager Process_YoungSponsor IRS2_Cyclist Simulation"},
    {0x1E, "gene_sz_firstname", S, 0, 0, "Process_Classification Process_InterSeason Process_YoungSponsor IRS2_Cyclist IRC2_CCyclistManager"},
    {0x1F, "gene_sz_shortname", S, 0, 0, "Process_InterSeason"},
    {0x21, "gene_i_last_program_month", I, 0, 0, "Process_ProgramLeader"},
    {0x23, "gene_i_birth_day", I, N, 0, "GameManager_Abstract Process_InterSeason"},
    {0x24, "gene_i_birth_month", I, N, 0, "GameManager_Abstract Process_InterSeason"},
    {0x25, "gene_i_birth_year", I, N, 0, "Process_InterSeason"},
    {0x26, "gene_i_age", I, 0, 0, "GameManager_Abstract CyclistMoral Process_Classification Process_Forme Process_Training Process_InterSeason Process_Transfer2"},
    {0x27, "gene_i_progression_age", I, 0, 0, "Process_Training Process_InterSeason"},
    {0x28, "gene_i_first_pro_year", I, N, 0, "Common"},
    {0x2A, "gene_f_col_2a", F, N, 0, "Process_InterSeason"},
    {0x2C, "gene_i_season_count", I, 0, 0, "Process_InterSeason Process_Transfer_IA"},
    {0x2F, "race_i_index", I, N, 0, "Process_InterSeason IRS2_Race_Abstract IRS2_Race_TimeTrial IRC2_CCyclistManager InRaceClient_Library"},
    {0x30, "race_b_withdrawal", I, 0, 0, "Process_Classification Process_PrepareTeamsForStage Process_Training Process_Injuries Process_InterSeason IRS2_Race_Abstract"},
    {0x31, "fkIDequipment_selection", I, 0, 0x18, "Process_EquipmentSelection Process_InterSeason IRS2_Cyclist IRC2_CCyclistManager IRC2_CTeam"},
    // 0x1132: "fkIDequipment_selection_time_trial" (Process_EquipmentSelection) is kept;
    // Process_InterSeason calls it fkIDequipment_selection_2.
    {0x32, "fkIDequipment_selection_time_trial", I, 0, 0x18, "Process_EquipmentSelection Process_InterSeason IRS2_Cyclist IRC2_CCyclistManager"},
    {0x33, "fkIDstaff_injury", I, NZ, 0x2B, "GameManager_Career Process_Injuries Process_InterSeason"},
    {0x34, "fkIDstaff_trainer", I, Z, 0x2B, "Process_Training Process_TrainingCamps Process_InterSeason Process_staff"},
    {0x35, "fkIDnationalteam", I, Z, 0x2D, "GameManager_Abstract Process_PrepareTeamsForStage Process_InterSeason Process_InscriptionSeason IRS2_Race_Abstract IRS2_Cyclist IRC2_CCyclistManager"},
    {0x36, "gene_li_temperature_favorite", LI, N, 0, "GameManager_Abstract"},
    {0x37, "gene_li_temperature_hated", LI, N, 0, "GameManager_Abstract"},
    {0x38, "gene_li_weather_favorite", LI, N, 0, "GameManager_Abstract"},
    {0x39, "gene_li_weather_hated", LI, N, 0, "GameManager_Abstract"},
    {0x3A, "charac_f_flat", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x3B, "training_f_flat", F, N, 0, "Process_Training"},
    {0x3C, "charac_f_mountain", F, N, 0, "GameManager_Abstract Common Process_Training Process_TrainingCamps IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x3D, "training_f_mountain", F, N, 0, "Process_Training"},
    {0x3E, "charac_f_downhilling", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist InRaceClient_Library"},
    {0x3F, "training_f_downhilling", F, N, 0, "Process_Training"},
    {0x40, "charac_f_cobble", F, N, 0, "GameManager_Abstract Common Process_Training Process_TrainingCamps IRS2_Cyclist Simulation"},
    {0x41, "training_f_cobble", F, N, 0, "Process_Training"},
    {0x42, "charac_f_timetrial", F, N, 0, "GameManager_Abstract Common Process_Training Process_TrainingCamps IRS2_Cyclist Simulation"},
    {0x43, "training_f_timetrial", F, N, 0, "Process_Training"},
    {0x44, "charac_f_sprint", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x45, "training_f_sprint", F, N, 0, "Process_Training"},
    {0x46, "charac_f_acceleration", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x47, "training_f_acceleration", F, N, 0, "GameManager_Abstract Process_Training"},
    {0x4A, "charac_f_endurance", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x4B, "training_f_endurance", F, N, 0, "Process_Training"},
    {0x4C, "charac_f_resistance", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x4D, "training_f_resistance", F, N, 0, "Process_Training"},
    {0x4E, "charac_f_recuperation", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist Simulation InRaceClient_Library"},
    {0x4F, "training_f_recuperation", F, N, 0, "Process_Training"},
    {0x50, "charac_f_hill", F, N, 0, "GameManager_Abstract Common Process_Training Process_TrainingCamps IRS2_Cyclist"},
    {0x51, "charac_f_baroudeur", F, N, 0, "GameManager_Abstract Common Process_Training IRS2_Cyclist InRaceClient_Library"},
    {0x52, "training_f_hill", F, N, 0, "Process_Training"},
    {0x53, "value_i_potentiel", I, 0, 0, "Common CyclistMoral Process_Training Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x54, "value_f_best_caracs", F, 0, 0, "GameManager_Abstract Common CyclistMoral Process_FindLeaderTypes Process_InterSeason"},
    {0x55, "charac_f_forme", F, 0, 0, "GameManager_Abstract Common CyclistDiscussion Roster Process_Forme Process_Training Process_TrainingCamps"},
    {0x56, "training_f_rest_points", F, 0, 0, "Process_Training"},
    {0x58, "fitness_f_race_points", F, 0, 0, "GameManager_Career CyclistDiscussion Roster Process_ProgramLeader Process_Forme Process_Training Process_TrainingCamps Process_InscriptionSeason"},
    {0x59, "gene_f_morale", F, 0, 0, "CyclistMoral CyclistDiscussion Process_Classification Process_TrainingCamps Process_InterSeason IRS2_Cyclist"},
    {0x5A, "gene_f_freshness", F, 0, 0, "CyclistMoral Process_TrainingCamps Process_InterSeason Process_Transfer_IA"},
    {0x5B, "fatigue_f_previous_day", F, 0, 0, "Process_Classification Process_Forme"},
    {0x5C, "fatigue_f_accumulated", F, 0, 0, "Process_Classification Process_Forme"},
    {0x5D, "fatigue_f_day", F, 0, 0, "Process_Forme IRS2_Race_Abstract Simulation"},
    {0x5E, "gene_i_col_5e", I, N, 0, "Process_InterSeason"},
    {0x60, "charac_f_prologue", F, N, 0, "GameManager_Abstract Common"},
    {0x69, "gene_i_col_69", I, N, 0, "Process_InterSeason"},
    {0x6A, "gene_i_date_6a", I, N, 0, "Process_InterSeason"},
    {0x6C, "gene_i_reset_on_transfer", I, 0, 0, "Process_Transfer2"},
    // 0x116D: the recuperation state 1..7 (Process_Forme); the quick simulation reads it as the
    // declared-leader code.
    {0x6D, "fkIDrecup_state", I, 0, 0, "GameManager_Abstract Process_Forme IRS2_Race_Normal"},
    {0x6E, "race_f_fatigue", F, N, 0, "Simulation"},
    {0x6F, "fkIDfitness_program", I, Z, 0x1A, "Process_FindLeaderTypes Process_Forme"},
    {0x70, "fkIDnewrider_area", I, Z, 0x76, "Process_InterSeason Process_Transfer2 Process_Transfer_IA_Recruitment Process_YoungSponsor Process_Scout"},
    {0x71, "fkIDtype_rider", I, 0, 0xAA, "Process_InterSeason Process_RiderType Process_Transfer_IA_Recruitment Process_Scout"},
    {0x72, "training_camp_i_current", I, Z, 0x2F, "GameManager_Career Process_TrainingCamps"},
    {0x73, "training_i_saved_type", I, N, 0, "Process_TrainingCamps"},
    {0x74, "training_f_saved_ratio", F, N, 0, "Process_TrainingCamps"},
    {0x75, "fkIDstaff_saved_trainer", I, NZ, 0x2B, "Process_TrainingCamps"},
    {0x77, "gene_i_transfer_flag", I, 0, 0, "Process_Transfer_IA"},
    {0x78, "fkIDteam_young_sponsor", I, Z, 0x2D, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment Process_YoungSponsor"},
    {0x79, "gene_i_young_sponsor_level", I, D, 0, "Process_InterSeason Process_YoungSponsor"},
    {0x7D, "training_f_baroudeur", F, N, 0, "Process_Training"},
    {0x7F, "gene_b_marked_rider", I, 0, 0, "Process_InterSeason Process_InscriptionSeason Process_Transfer_IA_Recruitment"},
    {0x81, "gene_i_type_rank", I, N, 0, "Process_RiderType"},
    {0x82, "gene_b_will_retire", I, 0, 0, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x83, "gene_i_morale_level", I, N, 0, "CyclistMoral"},
    {0x84, "gene_i_star", I, 0, 0, "Process_RiderType Process_Transfer_IA_Recruitment"},
    {0x85, "gene_b_free_next_season", I, 0, 0, "Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x86, "gene_b_is_verifying_a_recruitment_criterium", I, 0, 0, "Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x87, "gene_b_extension_planned", I, 0, 0, "Process_Transfer_IA"},
    {0x8A, "gene_f_morale_change", F, N, 0, "CyclistMoral"},
    {0x90, "gene_i_attitude", I, N, 0, "CyclistDiscussion"},
    {0x91, "fkIDwanted_race", I, NZ, 0x85, "CyclistDiscussion"},
    {0x94, "fkIDhandicap", I, NZ, 0xD0, "Process_Injuries IRS2_Race_Normal IRS2_Cyclist"},
    {0x9A, "gene_b_discussion_a", I, N, 0, "CyclistDiscussion"},
    {0x9B, "gene_b_discussion_b", I, N, 0, "CyclistDiscussion"},
    {0xA0, "race_i_bib", I, D, 0, "Process_Classification"},
    {0xA1, "gene_i_season_wins", I, D, 0, "Process_Classification"},
    {0xA2, "gene_i_wins", I, D, 0, "Process_Classification"},
    {0xA3, "score_f_UCI", F, D, 0, "Common Process_Classification IRC2_CCyclistManager"},
    {0xA4, "rank_i_UCI", I, D, 0, "Common Process_Classification Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment Process_TeamManager Process_Sponsor"},
    {0xA5, "gene_b_national_champion", I, D, 0, "Process_Classification"},
    {0xA6, "gene_b_was_national_champion", I, D, 0, "Process_Classification"},
    {0xA7, "gene_b_world_champion", I, D, 0, "Process_Classification"},
    {0xA8, "gene_b_was_world_champion", I, D, 0, "Process_Classification"},
    {0xA9, "gene_b_world_itt_champion", I, D, 0, "Process_Classification"},
    {0xAA, "fkIDstaff_doctor", I, DZ, 0x2B, "Process_staff"},
};
// Ties a rider to a team for a year. The row has a key of its own, so one rider can have several
// rows, for example one for each year.
const WG_SColumn s_aCareer[] = {
    {0x00, "IDcareer", I, N, 0, ""},
    {0x01, "fkIDcyclist", I, N, 0x11, "Common"},
    {0x02, "fkIDteam", I, N, 0x2D, "Common"},
    {0x03, "gene_i_year", I, N, 0, "Common"},
};
// The middle link of a chain: fkIDday of STA_stage (0x9528) names a row here, and fkIDmonth names
// the month. STA_stage also has a month of its own in 0x9503, so there are two places to keep in
// step.
const WG_SColumn s_aDay[] = {
    {0x00, "IDday", I, 0, 0, ""},
    {0x01, "fkIDmonth", I, 0, WG_T_MONTH, "Process_ProgramLeader"},
};
// All four parts are keys of the same table, STA_equipment, so the column type cannot tell a
// helmet from a wheel; fkIDtype_equipment of the named row does. The wheels are not neighbours:
// front is 0x02, rear is 0x04 and the helmet lies between. DYN_cyclist names rows here twice, in
// 0x31 and in 0x32.
const WG_SColumn s_aEquipmentSelection[] = {
    {0x00, "IDequipment_selection", I, 0, 0, ""},
    {0x01, "fkIDframe", I, N, 0x59, "Process_EquipmentSelection IRS2_Cyclist IRC2_CTeam"},
    {0x02, "fkIDfront_wheel", I, N, 0x59, "Process_EquipmentSelection IRC2_CCyclistManager"},
    {0x03, "fkIDhelmet", I, N, 0x59, "Process_EquipmentSelection"},
    {0x04, "fkIDrear_wheel", I, N, 0x59, "Process_EquipmentSelection IRS2_Cyclist IRC2_CCyclistManager"},
};
// Peaks are grouped by kind, the plain ones in 0x02 and 0x03 and the adjusted ones in 0x04 and
// 0x05, while each window keeps its begin and end together, 0x06 with 0x07 and 0x08 with 0x09.
// fkIDcyclist names the rider, and the rider's 0x116F points back, with zero for no program.
const WG_SColumn s_aFitnessProgram[] = {
    {0x00, "IDfitness_program", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Process_FindLeaderTypes"},
    {0x02, "gene_i_peak_1", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x03, "gene_i_peak_2", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x04, "gene_i_adjusted_peak_1", I, N, 0, "Process_Forme"},
    {0x05, "gene_i_adjusted_peak_2", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x06, "gene_i_window_1_begin", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x07, "gene_i_window_1_end", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x08, "gene_i_window_2_begin", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x09, "gene_i_window_2_end", I, N, 0, "Process_FindLeaderTypes Process_Forme"},
    {0x0A, "fkIDform_curve", I, 0, 0x80, "Process_FindLeaderTypes Process_Forme"},
};
// The same name has different targets: fkIDinjury here names the kind of injury in STA_injury
// (0x67), but fkIDinjury of DYN_cyclist names a row of this table (0x1C). Both injury tables also
// call their key IDinjury, so go by the table id and not by the name.
const WG_SColumn s_aInjury[] = {
    {0x00, "IDinjury", I, 0, 0, ""},
    {0x01, "fkIDinjury", I, 0, 0x67, "Process_Injuries"},
    {0x02, "gene_i_label", I, N, 0, "Process_Injuries"},
    {0x03, "gene_f_duration", F, N, 0, "Process_Injuries"},
    {0x04, "gene_f_remaining", F, N, 0, "Process_Injuries"},
    {0x06, "gene_b_light", I, N, 0, "GameManager_Career Process_Injuries"},
    {0x07, "fkIDrace", I, NZ, 0x85, "Process_Injuries"},
};
// A link table: each row pairs one rider with one race, so a rider can have many races and a race
// many riders.
const WG_SColumn s_aLeaderProgram[] = {
    {0x00, "IDleader_program", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Roster Process_ProgramLeader"},
    {0x02, "fkIDrace", I, 0, 0x85, "GameManager_Abstract Roster Process_ProgramLeader"},
};
// The number in gene_i_carac_n does not follow the column order: 1, 2 and 3 are at 0x0B to 0x0D,
// and number 0 comes after them at 0x0E. Both contract columns lead to DYN_contract_manager, but
// of the two only fkIDxchange_manager may be zero.
const WG_SColumn s_aManager[] = {
    {0x00, "IDmanager", I, 0, 0, ""},
    {0x02, "fkIDcontract_manager", I, N, 0x10, "Common Process_Classification"},
    {0x04, "gene_sz_name", S, N, 0, "Simulation"},
    {0x0B, "gene_i_carac_1", I, N, 0, "GameManager_Abstract"},
    {0x0C, "gene_i_carac_2", I, N, 0, "GameManager_Abstract"},
    {0x0D, "gene_i_carac_3", I, N, 0, "GameManager_Abstract"},
    {0x0E, "gene_i_carac_0", I, N, 0, "GameManager_Abstract"},
    {0x0F, "gene_i_points", I, N, 0, "CyclistMoral CyclistDiscussion"},
    {0x10, "gene_i_prestige", I, D, 0, "Process_Classification"},
    {0x11, "fkIDxchange_manager", I, DZ, 0x10, "Common Process_TeamManager"},
    {0x12, "gene_i_level", I, D, 0, "Process_TeamManager"},
    {0x13, "gene_i_negotiation", I, D, 0, "Process_YoungSponsor"},
    {0x14, "gene_i_reputation", I, D, 0, "Process_YoungSponsor"},
    {0x15, "gene_i_allowance_left", I, D, 0, "Process_TeamManager"},
    {0x16, "gene_i_month_allowance", I, D, 0, "Process_TeamManager"},
};
// The single keys all carry the zero mark, so an item can leave out those that do not concern it.
// fkIDsponsor and fkIDinjury have 0 as their table, which means that the schema does not record
// where they lead. The ids run from 0x00 to 0x28 without a gap, so position and id are equal here.
const WG_SColumn s_aNews[] = {
    {0x00, "IDnews", I, 0, 0, ""},
    {0x01, "gene_i_text", I, N, 0, "NewsBuilder"},
    {0x02, "gene_i_col_02", I, N, 0, "NewsBuilder"},
    {0x03, "gene_i_month", I, N, 0, "NewsBuilder"},
    {0x04, "gene_i_category", I, N, 0, "NewsBuilder"},
    {0x05, "fkIDteam", I, NZ, 0x2D, "NewsBuilder"},
    {0x06, "fkIDteam2", I, NZ, 0x2D, "NewsBuilder"},
    {0x07, "fkIDteam3", I, NZ, 0x2D, "NewsBuilder"},
    {0x08, "fkIDcountry", I, NZ, 0x4E, "NewsBuilder"},
    {0x09, "fkIDsponsor", I, NZ, 0, "NewsBuilder"},
    {0x0A, "fkIDcyclist", I, NZ, 0x11, "NewsBuilder"},
    {0x0B, "gene_i_col_0b", I, N, 0, "NewsBuilder"},
    {0x0C, "gene_i_col_0c", I, N, 0, "NewsBuilder"},
    {0x0D, "fkIDstaff", I, NZ, 0x2B, "NewsBuilder"},
    {0x0E, "fkIDstage", I, NZ, 0x95, "NewsBuilder"},
    {0x0F, "fkIDrace", I, NZ, 0x85, "NewsBuilder"},
    {0x10, "fkIDinjury", I, NZ, 0, "NewsBuilder"},
    {0x11, "fkIDcamp_place", I, NZ, 0x9E, "NewsBuilder"},
    {0x12, "gene_i_rank", I, N, 0, "NewsBuilder"},
    {0x13, "gene_li_cyclists", LI, N, 0x11, "NewsBuilder"},
    {0x14, "gene_li_teams", LI, N, 0x2D, "NewsBuilder"},
    {0x15, "gene_b_private", I, N, 0, "NewsBuilder"},
    {0x16, "fkIDteam_private", I, NZ, 0x2D, "NewsBuilder"},
    {0x17, "gene_i_value", I, N, 0, "NewsBuilder"},
    {0x18, "gene_f_value", F, N, 0, "NewsBuilder"},
    {0x19, "finan_i_money_1", I, N, 0, "NewsBuilder"},
    {0x1A, "finan_i_money_2", I, N, 0, "NewsBuilder"},
    {0x1B, "gene_sz_text", S, N, 0, "NewsBuilder"},
    {0x1C, "gene_i_sender", I, N, 0, "NewsBuilder"},
    {0x1D, "gene_i_date", I, N, 0, "NewsBuilder"},
    {0x1E, "gene_i_col_1e", I, N, 0, "NewsBuilder"},
    {0x1F, "gene_i_object", I, N, 0, "NewsBuilder"},
    {0x20, "gene_i_sender_1", I, N, 0, "NewsBuilder"},
    {0x21, "gene_i_sender_2", I, N, 0, "NewsBuilder"},
    {0x22, "gene_i_page", I, N, 0, "NewsBuilder"},
    {0x23, "gene_i_kind", I, N, 0, "NewsBuilder"},
    {0x24, "gene_b_display", I, N, 0, "NewsBuilder"},
    {0x25, "gene_i_col_25", I, N, 0, "NewsBuilder"},
    {0x26, "gene_li_cyclists_2", LI, N, 0x11, "NewsBuilder"},
    {0x27, "gene_i_col_27", I, N, 0, "NewsBuilder"},
    {0x28, "gene_i_date_2", I, N, 0, "NewsBuilder"},
};
// Holds only the state of an objective, done and active. Its terms, such as race, rank and reward,
// are in the STA_objective row that fkIDobjective names, so changing that row changes each given
// objective that refers to it.
const WG_SColumn s_aObjectiveGiven[] = {
    {0x00, "IDobjective_given", I, N, 0, ""},
    {0x01, "fkIDobjective", I, N, 0x7D, "CyclistDiscussion"},
    {0x02, "gene_b_done", I, N, 0, "CyclistDiscussion"},
    {0x03, "gene_b_active", I, N, 0, "CyclistDiscussion"},
};
// DYN_palmares 0x2107: the team's division, fkIDdivision (Process_Classification writes it);
// Process_TeamManager calls it gene_i_division and reads it by join id.
const WG_SColumn s_aPalmares[] = {
    {0x00, "IDpalmares", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Process_Classification Process_InscriptionSeason"},
    {0x02, "fkIDteam", I, 0, 0x2D, "Process_Classification Process_InscriptionSeason Process_TeamManager"},
    {0x03, "fkIDrace", I, Z, 0x85, "Process_Classification Process_InscriptionSeason Process_TeamManager"},
    {0x04, "fkIDstage", I, Z, 0x95, "Process_Classification Process_InscriptionSeason"},
    {0x05, "fkIDclassification", I, 0, WG_T_CLASSIFICATION, "Process_Classification Process_InscriptionSeason Process_TeamManager"},
    {0x07, "fkIDdivision", I, 0, 0, "Process_Classification Process_TeamManager"},
    {0x08, "gene_i_year", I, 0, 0, "Process_Classification Process_InscriptionSeason Process_TeamManager"},
    {0x09, "gene_i_rank", I, 0, 0, "Process_Classification Process_InscriptionSeason Process_TeamManager"},
    {0x0C, "gene_i_value", I, 0, 0, "Process_Classification Process_TeamManager"},
};
// The row has nothing but its own key and the rider's key, so its existence is all that it says
// about the rider.
const WG_SColumn s_aYoungRider[] = {
    {0x00, "IDyoung_rider", I, N, 0, ""},
    {0x01, "fkIDcyclist", I, N, 0x11, "Process_InterSeason"},
};
// DYN_staff 0x2B08: the rating, a float (Process_Staff); Common reads it by join id.
const WG_SColumn s_aStaff[] = {
    {0x00, "IDstaff", I, 0, 0, ""},
    {0x01, "fkIDteam", I, DZ, 0x2D, "Process_Finance Process_staff"},
    {0x02, "gene_sz_name", S, ND, 0, ""},
    {0x03, "fkIDstaff_role", I, D, 0, "Process_staff"},
    {0x04, "gene_i_fame", I, D, 0, "Process_staff Process_Scout"},
    {0x05, "fkIDcountry", I, D, 0x4E, "Process_staff"},
    {0x06, "finan_f_initial_amount", F, D, 0, "Process_staff"},
    {0x07, "finan_f_period_wage", F, D, 0, "Process_Finance Process_staff"},
    {0x08, "gene_f_rating", F, 0, 0, "Common Process_staff"},
    {0x09, "finan_i_period_date_end", I, D, 0, "Process_staff"},
    {0x0A, "gene_b_random", I, D, 0, "Process_staff"},
};
// For the sixteen riders the number in the name equals the column id, 0x01 to 0x10. For the teams
// it is the id minus 0x10, so fkIDteam_5 is at 0x15. A loop over the riders has to stop at 0x10,
// because 0x11 is the first team and has the same type. Each slot may be zero, so fewer favourites
// than columns can be stored.
const WG_SColumn s_aFavorites[] = {
    {0x00, "IDfavorites", I, N, 0, ""},
    {0x01, "fkIDcyclist_1", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x02, "fkIDcyclist_2", I, NZ, 0x11, "IRC2_CTagArrays"},
    {0x03, "fkIDcyclist_3", I, NZ, 0x11, "IRC2_CTagArrays"},
    {0x04, "fkIDcyclist_4", I, NZ, 0x11, "IRC2_CTagArrays"},
    {0x05, "fkIDcyclist_5", I, NZ, 0x11, "IRC2_CTagArrays"},
    {0x06, "fkIDcyclist_6", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x07, "fkIDcyclist_7", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x08, "fkIDcyclist_8", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x09, "fkIDcyclist_9", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x0A, "fkIDcyclist_10", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x0B, "fkIDcyclist_11", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x0C, "fkIDcyclist_12", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x0D, "fkIDcyclist_13", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x0E, "fkIDcyclist_14", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x0F, "fkIDcyclist_15", I, NZ, 0x11, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x10, "fkIDcyclist_16", I, NZ, 0x11, "Process_PrepareTeamsForStage"},
    {0x11, "fkIDteam_1", I, NZ, 0x2D, "Process_PrepareTeamsForStage"},
    {0x12, "fkIDteam_2", I, NZ, 0x2D, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x13, "fkIDteam_3", I, NZ, 0x2D, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x14, "fkIDteam_4", I, NZ, 0x2D, "Process_PrepareTeamsForStage IRC2_CTagArrays"},
    {0x15, "fkIDteam_5", I, NZ, 0x2D, "Process_PrepareTeamsForStage"},
};
// DYN_team: 0x6E is the budget class 1..6 (the transfers) and the salary-grid row (Common): one
// value.
const WG_SColumn s_aTeam[] = {
    {0x00, "IDteam", I, 0, 0, ""},
    {0x01, "fkIDteam_state", I, 0, WG_T_TEAM_STATE, "Common Process_Classification Process_FindLeaderTypes Process_InscriptionSeason Process_TeamManager Process_Finance"},
    {0x08, "fkIDdivision", I, 0, WG_T_DIVISION, "GameManager_Abstract Common CyclistMoral Process_Classification Process_EquipmentSelection Process_FindLeaderTypes Process_Forme"},
    {0x0A, "fkIDcountry", I, 0, 0x4E, "GameManager_Abstract Roster Process_Classification Process_FindLeaderTypes Process_InterSeason Process_InscriptionSeason"},
    {0x0B, "fkIDrace", I, Z, 0x85, "GameManager_Abstract Process_Classification Roster Process_PrepareTeamsForStage Process_EquipmentSelection"},
    {0x1D, "gene_sz_name", S, 0, 0, "Process_Classification Process_EquipmentSelection Process_Finance Process_YoungSponsor Process_Sponsor IRS2_Race_Abstract"},
    {0x21, "score_i_UCI", I, 0, 0, "Common Process_Classification Process_InterSeason Process_InscriptionSeason Process_TeamManager"},
    {0x22, "rank_i_UCI", I, 0, 0, "Common Process_Classification Process_InterSeason Process_InscriptionSeason Process_Transfer2 Process_Transfer_IA"},
    {0x23, "gene_i_team_order", I, 0, 0, "Process_Transfer_IA Process_Sponsor"},
    {0x27, "finan_f_account_27", F, N, 0, "CyclistDiscussion"},
    {0x2A, "finan_f_account_2a", F, N, 0, "CyclistDiscussion"},
    {0x2B, "ladder_b_selected", I, 0, 0, "Process_PrepareTeamsForStage"},
    {0x32, "finan_f_month_transfer_sales", F, 0, 0, "Process_Transfer2 Process_Finance"},
    {0x33, "finan_f_month_transfer_buys", F, 0, 0, "Process_Transfer2 Process_Finance"},
    {0x34, "finan_f_season_transfer_sales", F, 0, 0, "Process_Transfer2 Process_Finance"},
    {0x35, "finan_f_season_transfer_buys", F, 0, 0, "Process_Transfer2 Process_Finance"},
    {0x3C, "race_i_index", I, N, 0, "IRS2_Race_Abstract IRS2_Race_TeamTimeTrial IRC2_CCyclistManager InRaceClient_Library"},
    {0x40, "fkIDuser", I, Z, 0x3A, "GameManager_Abstract Common Process_Classification Process_EquipmentSelection Process_InscriptionSeason Process_TeamManager"},
    {0x42, "gene_b_national", I, 0, 0, "GameManager_Abstract Common Process_Classification Process_InscriptionSeason"},
    {0x43, "gene_i_subscription_rank", I, N, 0, "GameManager_Abstract"},
    {0x44, "fkIDwheel_marque", I, Z, WG_T_EQUIPMENT_MARQUE, "Process_EquipmentSelection"},
    {0x45, "fkIDframe_marque", I, Z, WG_T_EQUIPMENT_MARQUE, "Process_EquipmentSelection"},
    {0x56, "fkIDdesignated_cyclist", I, NZ, 0x11, "Process_TrainingCamps"},
    {0x5A, "gene_i_wildcard_rank", I, N, 0, "Process_InscriptionSeason"},
    {0x6A, "gene_li_newrider_areas", LI, 0, 0x76, "Process_YoungSponsor"},
    {0x6E, "finan_i_budget_class", I, 0, 0xBA, "GameManager_Abstract Process_Transfer_IA Process_TeamManager Process_Finance"},
    {0x70, "gene_i_max_roster", I, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_TeamManager"},
    {0x73, "gene_i_profile", I, 0, 0, "Process_Transfer_IA Process_TeamManager"},
    {0x74, "fkIDnext_division", I, 0, WG_T_DIVISION, "Process_Transfer2 Process_Transfer_IA Process_TeamManager"},
    {0x75, "gene_b_looking_for_manager", I, 0, 0, "Process_TeamManager"},
    {0x80, "local_temp_sort", I, D, 0, "Common"},
    {0x81, "rank_i_UCI_previous", I, D, 0, "Process_Classification"},
    {0x82, "gene_i_season_wins", I, D, 0, "Process_Classification"},
    {0x83, "gene_i_wins", I, D, 0, "Process_Classification"},
    {0x84, "finance_f_prize_money_period", F, D, 0, "Process_Classification"},
    {0x85, "finance_f_prize_money_season", F, D, 0, "Process_Classification"},
    {0x86, "fkIDuser_duplicate", I, DZ, 0x3A, "Process_InscriptionSeason"},
    {0x87, "fkIDtop_cyclist", I, DZ, 0x11, "Process_TeamManager"},
    {0x88, "finan_f_bank_account", F, D, 0, "Process_Finance"},
    {0x89, "finan_f_sponsor_amount", F, D, 0, "Process_Finance"},
    {0x8A, "finan_f_month_budget", F, D, 0, "Process_Finance"},
    {0x8B, "fkIDsecondary_sponsor1", I, DZ, WG_T_SECONDARY_SPONSOR, "Process_Sponsor"},
    {0x8C, "fkIDsecondary_sponsor2", I, DZ, WG_T_SECONDARY_SPONSOR, "Process_Sponsor"},
    {0x8D, "fkIDsecondary_sponsor3", I, DZ, WG_T_SECONDARY_SPONSOR, "Process_Sponsor"},
    {0x8E, "gene_i_manager_search_date", I, D, 0, "Process_TeamManager"},
    {0x8F, "gene_i_presentation_date", I, D, 0, "Process_TeamManager"},
    {0x90, "fkIDsponsor", I, NDZ, WG_T_SPONSOR, ""},
    {0x91, "finan_f_season_sponsor", F, D, 0, "Process_Finance"},
    {0x92, "finan_f_month_sponsor", F, D, 0, "Process_Finance"},
    {0x93, "finan_f_season_prizes", F, D, 0, "Process_Finance"},
    {0x94, "finan_f_month_prizes", F, D, 0, "Process_Finance"},
    {0x95, "finan_f_season_staff_wages", F, D, 0, "Process_Finance"},
    {0x96, "finan_f_month_staff_wages", F, D, 0, "Process_Finance"},
    {0x97, "finan_f_season_rider_wages", F, D, 0, "Process_Finance"},
    {0x98, "finan_f_month_rider_wages", F, D, 0, "Process_Finance"},
    {0x99, "finan_f_season_loan", F, D, 0, "Process_Finance"},
    {0x9A, "finan_f_month_loan", F, D, 0, "Process_Finance"},
    {0x9B, "finan_f_season_transport", F, D, 0, "Process_Finance"},
    {0x9C, "finan_f_month_transport", F, D, 0, "Process_Finance"},
    {0x9D, "finan_f_season_other_a", F, D, 0, "Process_Finance"},
    {0x9E, "finan_f_month_other_a", F, D, 0, "Process_Finance"},
    {0x9F, "finan_f_season_other_b", F, D, 0, "Process_Finance"},
    {0xA0, "finan_f_month_other_b", F, D, 0, "Process_Finance"},
    {0xA1, "finan_f_season_other_c", F, D, 0, "Process_Finance"},
    {0xA2, "finan_f_month_other_c", F, D, 0, "Process_Finance"},
    {0xA3, "finan_f_season_other_d", F, D, 0, "Process_Finance"},
    {0xA4, "finan_f_month_other_d", F, D, 0, "Process_Finance"},
    {0xA5, "finan_f_balance_month_start", F, D, 0, "Process_Finance"},
    {0xA6, "finan_f_sponsor_amount_next", F, D, 0, "Process_Finance"},
    {0xA7, "finan_f_month_budget_next", F, D, 0, "Process_Finance"},
    {0xA8, "finan_i_loan_months_left", I, D, 0, "Process_Finance"},
    {0xA9, "finan_i_loan_months", I, D, 0, "Process_Finance"},
    {0xAA, "finan_f_loan_repayment", F, D, 0, "Process_Finance"},
    {0xAB, "finan_f_loan_amount", F, D, 0, "Process_Finance"},
    {0xAC, "finan_f_loan_rate", F, D, 0, "Process_Finance"},
};
// The state of the invitation is a key of the WG_T_INVITATION_STATE table, whose rows carry the
// gene_b_dorace flag, so its meaning lies there. STA_race also lists teams in gene_li_teams, which
// gives the link between teams and races a second home.
const WG_SColumn s_aTeamRace[] = {
    {0x00, "IDteam_race", I, 0, 0, ""},
    {0x01, "fkIDteam", I, 0, 0x2D, "GameManager_Abstract Roster Process_PrepareTeamsForStage Process_ProgramLeader"},
    {0x02, "fkIDrace", I, 0, 0x85, "GameManager_Abstract Roster Process_PrepareTeamsForStage Process_ProgramLeader Process_InscriptionSeason"},
    {0x03, "fkIDinvitation_state", I, 0, WG_T_INVITATION_STATE, "GameManager_Abstract Roster Process_PrepareTeamsForStage Process_ProgramLeader Process_InscriptionSeason"},
    {0x04, "gene_li_roster", LI, N, 0x11, "GameManager_Abstract Process_PrepareTeamsForStage"},
};
// fkIDplace leads to STA_training_camp (0x9E), the place, and this table (0x2F) is the camp held
// there. Length, first day and last day are separate columns that describe one span, so they have
// to be changed together.
const WG_SColumn s_aTrainingCamp[] = {
    {0x00, "IDtraining_camp", I, 0, 0, ""},
    {0x01, "fkIDplace", I, N, 0x9E, "Process_TrainingCamps"},
    {0x04, "gene_i_length", I, N, 0, "Process_TrainingCamps"},
    {0x05, "gene_li_cyclists", LI, N, 0x11, "Process_TrainingCamps"},
    {0x06, "gene_li_turned_away", LI, N, 0x11, "Process_TrainingCamps"},
    {0x07, "fkIDteam", I, N, 0x2D, "Process_TrainingCamps"},
    {0x08, "gene_i_first_day", I, N, 0, "Process_TrainingCamps"},
    {0x09, "gene_i_last_day", I, N, 0, "Process_TrainingCamps"},
    {0x0A, "gene_i_programme", I, N, 0, "Process_TrainingCamps"},
};
// Column 0x02 is not used, so bonus n is at id n + 2: gene_f_bonus_1 at 0x03 and gene_f_bonus_4 at
// 0x06. The next id, 0x07, is already the expiry, an integer.
const WG_SColumn s_aTrainingCampBonus[] = {
    {0x00, "IDtraining_camp_bonus", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, N, 0x11, "Process_TrainingCamps"},
    {0x03, "gene_f_bonus_1", F, N, 0, "Process_TrainingCamps"},
    {0x04, "gene_f_bonus_2", F, N, 0, "Process_TrainingCamps"},
    {0x05, "gene_f_bonus_3", F, N, 0, "Process_TrainingCamps"},
    {0x06, "gene_f_bonus_4", F, N, 0, "Process_TrainingCamps"},
    {0x07, "gene_i_expiry", I, N, 0, "Process_TrainingCamps"},
};
// GAM_game: 0x3611 is the favourites-with-bonus flag of the game manager and the hidden-mode
// flag of the quick simulation for the race server; one flag, both read it.
const WG_SColumn s_aGame[] = {
    {0x00, "IDgame", I, N, 0, ""},
    {0x01, "gene_i_game_mode", I, 0, 0, "GameManager_Abstract Process_TeamManager IRS2_Cyclist IRC2_CCyclistManager"},
    {0x04, "fkIDcurrent_stage", I, NZ, 0x95, "GameManager_Abstract"},
    {0x06, "fkIDlast_prepared_stage", I, NZ, 0x95, "GameManager_Abstract"},
    {0x0B, "gene_b_game_over", I, N, 0, "GameManager_Abstract"},
    {0x11, "gene_b_hidden_mode", I, N, 0, "Process_PrepareTeamsForStage IRS2_Race_Abstract IRS2_Race_Normal Simulation"},
    {0x18, "gene_i_screenshot", I, N, 0, "IRS2_Race_Normal IRC2_Race_Abstract"},
    {0x1A, "gene_i_current_date", I, N, 0, "GameManager_Abstract"},
    {0x1B, "gene_i_game_state", I, N, 0, "CVelkrast"},
    {0x1C, "gene_b_flag_a", I, D, 0, "Process_TeamManager"},
    {0x1D, "gene_b_flag_b", I, D, 0, "Process_TeamManager"},
};
// Three columns hold a key of DYN_team: fkIDteam, fkIDnationalteam and also game_i_team, in spite
// of its name. Of these only the national team may be zero. DYN_team names the user in return
// through fkIDuser (0x2D40), so giving a team to a user means writing both rows.
const WG_SColumn s_aUser[] = {
    {0x00, "IDuser", I, 0, 0, ""},
    {0x0B, "fkIDteam", I, 0, 0x2D, "GameManager_Abstract NewsBuilder CyclistDiscussion Process_Classification Process_InscriptionSeason Process_Sponsor Process_Scout"},
    {0x0D, "fkIDnationalteam", I, NZ, 0x2D, "Process_InscriptionSeason"},
    {0x14, "fkIDmanager", I, N, 0x1E, "GameManager_Abstract"},
    {0x15, "game_sz_login", S, D, 0, "Process_Classification IRS2_Race_Abstract"},
    {0x16, "game_i_active", I, D, 0, "Process_Classification Process_InscriptionSeason CVelkrast"},
    {0x17, "game_i_team", I, D, 0x2D, "Process_Classification"},
    {0x18, "game_b_host", I, D, 0, "Process_Classification"},
};
// The table is called STA_UCI_class, but its key and the column of STA_race that points here
// (0x8503) use the longer name with newUCI, and s_aTransportCharges calls the same key
// fkIDUCI_class. fkIDtype_invitation leads to the invitation states that DYN_team_race uses too.
const WG_SColumn s_aUCIClass[] = {
    {0x00, "IDnewUCI_class", I, 0, 0, ""},
    {0x01, "gene_i_category", I, N, 0, "Process_ProgramLeader"},
    {0x02, "gene_sz_name", S, ND, 0, ""},
    {0x05, "gene_f_race_points", F, 0, 0, "Process_Forme"},
    {0x0A, "gene_b_playable", I, N, 0, "GameManager_Career Process_InscriptionSeason"},
    {0x0B, "gene_b_secondary_classifications", I, D, 0, "Process_Classification"},
    {0x0C, "gene_b_top_division", I, D, 0, "Process_Classification"},
    {0x0D, "fkIDtype_invitation", I, D, WG_T_INVITATION_STATE, "Process_InscriptionSeason"},
};
// Riders, teams, staff, races, sponsors and transport charges hold keys of this table, so a
// country that is dropped or renumbered has to be followed through all of them. Id 0x03 is
// skipped: gene_i_class has id 0x04 but stands at position 3.
const WG_SColumn s_aCountry[] = {
    {0x00, "IDcountry", I, 0, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
    {0x02, "gene_sz_code", S, ND, 0, ""},
    {0x04, "gene_i_class", I, N, 0, "Roster Process_InscriptionSeason"},
};
// What a rider may do is told by separate flags, so a state added here needs a value for each of
// them. fkIDcyclist_state of DYN_cyclist has no zero mark, so each rider is declared to be in some
// state.
const WG_SColumn s_aCyclistState[] = {
    {0x00, "IDcyclist_state", I, 0, 0, ""},
    {0x01, "gene_b_canrace", I, 0, 0, "Roster Process_InscriptionSeason"},
    {0x02, "gene_b_cantrain", I, N, 0, "Process_Training"},
    {0x03, "gene_sz_name", S, ND, 0, ""},
    {0x04, "gene_b_injury_eligible", I, N, 0, "Process_Injuries"},
    {0x05, "gene_b_rosterable", I, D, 0, "Roster"},
    {0x06, "gene_b_searchfilter", I, D, 0, "Process_ProgramLeader"},
};
// gene_i_term_contract of DYN_cyclist (0x1110) names a row here, whereas gene_i_term_previous
// beside it (0x110F) names a row of the cyclist statut table. The two numbers are keys of
// different tables and cannot be compared with each other.
const WG_SColumn s_aTerm[] = {
    {0x00, "IDterm", I, N, 0, ""},
    {0x01, "gene_i_rank", I, N, 0, "CyclistMoral"},
};
// The three delta columns hold keys and not amounts: for the flat, a reader takes the key from
// 0x590A and then gene_f_delta from that row of STA_equipment_delta_charac. The marque key in 0x14
// uses the same table as the frame and wheel marques of DYN_team, so the two can be compared
// directly.
const WG_SColumn s_aEquipment[] = {
    {0x00, "IDequipment", I, 0, 0, ""},
    {0x01, "fkIDtype_equipment", I, D, WG_T_EQUIPMENT_TYPE, "Process_EquipmentSelection"},
    {0x02, "gene_b_is_locked", I, D, 0, "Process_EquipmentSelection"},
    {0x05, "gene_sz_name", S, 0, 0, "Process_EquipmentSelection"},
    {0x06, "gene_b_is_time_trial", I, 0, 0, "Process_EquipmentSelection"},
    {0x07, "gene_b_is_lenticulaire", I, 0, 0, "Process_EquipmentSelection"},
    {0x08, "fkIDdelta_mountain", I, N, 0x5A, "Process_EquipmentSelection IRS2_Cyclist"},
    {0x09, "fkIDdelta_time_trial", I, N, 0x5A, "Process_EquipmentSelection IRS2_Cyclist"},
    {0x0A, "fkIDdelta_flat", I, N, 0x5A, "Process_EquipmentSelection IRS2_Cyclist"},
    {0x0E, "gene_i_rating", I, 0, 0, "Process_EquipmentSelection"},
    {0x14, "fkIDequipment_marques", I, 0, WG_T_EQUIPMENT_MARQUE, "Process_EquipmentSelection"},
    {0x19, "gene_b_separate_front", I, 0, 0, "Process_EquipmentSelection"},
};
// Several pieces of equipment can name the same row, so a change to gene_f_delta reaches all of
// them. One that must differ needs a row of its own.
const WG_SColumn s_aEquipmentDelta[] = {
    {0x00, "IDequipment_delta_charac", I, 0, 0, ""},
    {0x01, "gene_f_delta", F, 0, 0, "Process_EquipmentSelection"},
};
// Origin and level sit at the same ids, 0x01 and 0x02, as in s_aInjuryLabel. There is no key
// between the two tables, so this pair of values is what they have in common, and a pair changed
// on one side has to be changed on the other.
const WG_SColumn s_aInjuryKind[] = {
    {0x00, "IDinjury", I, 0, 0, ""},
    {0x01, "fkIDtype_injury_origin", I, D, 0, "Process_Injuries"},
    {0x02, "gene_i_level", I, D, 0, "Process_Injuries"},
    {0x04, "gene_f_min_days", F, N, 0, "Process_Injuries"},
    {0x05, "gene_f_max_days", F, N, 0, "Process_Injuries"},
};
// 0x6804: the probabilities are fractions compared with a draw in [0, 1], so the list is a
// float list (the integer list of the database services cannot hold them); its readers take
// the elements with the float list getter.
const WG_SColumn s_aInjuryLabel[] = {
    {0x00, "IDinjury_label", I, 0, 0, ""},
    {0x01, "fkIDtype_injury_origin", I, D, 0, "Process_Injuries"},
    {0x02, "gene_i_level", I, D, 0, "Process_Injuries"},
    {0x03, "gene_li_texts", LI, N, 0, "Process_Injuries"},
    {0x04, "gene_lf_probabilities", LF, N, 0, "Process_Injuries"},
};
// The number in each name is the column id in hexadecimal, so ladder_f_charac_0a is at 0x0A. Ids
// 0x08 and 0x0D are left out, and a loop from 0x01 to 0x0E would ask for two columns that do not
// exist. DYN_cyclist points here from 0x17, with zero for a rider without a row.
const WG_SColumn s_aLadderCyclist[] = {
    {0x00, "IDladder_cyclist", I, N, 0, ""},
    {0x01, "ladder_f_charac_01", F, N, 0, "GameManager_Library"},
    {0x02, "ladder_f_charac_02", F, N, 0, "GameManager_Library"},
    {0x03, "ladder_f_charac_03", F, N, 0, "GameManager_Library"},
    {0x04, "ladder_f_charac_04", F, N, 0, "GameManager_Library"},
    {0x05, "ladder_f_charac_05", F, N, 0, "GameManager_Library"},
    {0x06, "ladder_f_charac_06", F, N, 0, "GameManager_Library"},
    {0x07, "ladder_f_charac_07", F, N, 0, "GameManager_Library"},
    {0x09, "ladder_f_charac_09", F, N, 0, "GameManager_Library"},
    {0x0A, "ladder_f_charac_0a", F, N, 0, "GameManager_Library"},
    {0x0B, "ladder_f_charac_0b", F, N, 0, "GameManager_Library"},
    {0x0C, "ladder_f_charac_0c", F, N, 0, "GameManager_Library"},
    {0x0E, "ladder_f_charac_0e", F, N, 0, "GameManager_Library"},
};
// Two runs of floats with a gap between them. Potential n is at n + 5, from 0x06 to 0x0C, and type
// n is at n + 0x0D, from 0x0E to 0x13. A loop over the potentials that went on to n = 8 would ask
// for 0x0D and find no column.
const WG_SColumn s_aNewriderArea[] = {
    {0x00, "IDnewrider_area", I, 0, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
    {0x02, "gene_li_countries", LI, N, 0x4E, "Process_InterSeason"},
    {0x03, "gene_i_min_riders", I, D, 0, "Process_Scout"},
    {0x04, "gene_i_low", I, N, 0, "Process_InterSeason"},
    {0x05, "gene_i_high", I, N, 0, "Process_InterSeason"},
    {0x06, "gene_f_potential_1", F, N, 0, "Process_InterSeason"},
    {0x07, "gene_f_potential_2", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x08, "gene_f_potential_3", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x09, "gene_f_potential_4", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x0A, "gene_f_potential_5", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x0B, "gene_f_potential_6", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x0C, "gene_f_potential_7", F, N, 0, "Process_InterSeason"},
    {0x0E, "gene_f_type_1", F, N, 0, "Process_InterSeason"},
    {0x0F, "gene_f_type_2", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x10, "gene_f_type_3", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x11, "gene_f_type_4", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x12, "gene_f_type_5", F, N, 0, "Process_InterSeason Process_Scout"},
    {0x13, "gene_f_type_6", F, N, 0, "Process_InterSeason"},
};
// Two tables use this array, STA_newrider_firstname (0x78) and STA_newrider_lastname (0x79), so a
// column added or moved here changes both. The country is 0x7802 for a first name and 0x7902 for a
// last name. A row holds one country, so a name used in two countries needs two rows.
const WG_SColumn s_aNewriderName[] = {
    {0x00, "IDname", I, N, 0, ""},
    {0x01, "gene_sz_name", S, N, 0, "Process_InterSeason"},
    {0x02, "fkIDcountry", I, N, 0x4E, "Process_InterSeason"},
};
// Named by fkIDobjective of DYN_objective_given. The race key has no zero mark, so each objective
// is declared with a race. The ids jump from 0x02 to 0x05 and on to 0x07, so gene_i_rank is at
// position 3 but has id 0x05.
const WG_SColumn s_aObjective[] = {
    {0x00, "IDobjective", I, N, 0, ""},
    {0x01, "gene_i_kind", I, N, 0, "CyclistDiscussion"},
    {0x02, "fkIDrace", I, N, 0x85, "CyclistDiscussion"},
    {0x05, "gene_i_rank", I, N, 0, "CyclistDiscussion"},
    {0x07, "gene_f_reward", F, N, 0, "CyclistDiscussion"},
    {0x08, "gene_i_points", I, N, 0, "CyclistDiscussion"},
};
// The number in the name is decimal and the id is hexadecimal: week_f_10 is at 0x0A, not at 0x10.
// There are no gaps, so the id of a week is its number and a loop from 1 to 10 covers the curve.
// Fitness programs name their curve through fkIDform_curve (0x1A0A).
const WG_SColumn s_aFormCurve[] = {
    {0x00, "IDform_curve", I, 0, 0, ""},
    {0x01, "week_f_1", F, 0, 0, "Process_Forme"},
    {0x02, "week_f_2", F, 0, 0, "Process_Forme"},
    {0x03, "week_f_3", F, 0, 0, "Process_Forme"},
    {0x04, "week_f_4", F, 0, 0, "Process_Forme"},
    {0x05, "week_f_5", F, 0, 0, "Process_Forme"},
    {0x06, "week_f_6", F, 0, 0, "Process_Forme"},
    {0x07, "week_f_7", F, 0, 0, "Process_Forme"},
    {0x08, "week_f_8", F, 0, 0, "Process_Forme"},
    {0x09, "week_f_9", F, 0, 0, "Process_Forme"},
    {0x0A, "week_f_10", F, 0, 0, "Process_Forme"},
};
// STA_race: 0x851D is the race name gene_sz_name (Process_InscriptionSeason); the custom tours
// write a tour's name to 0x8521, kept as a second name column that holds the same text.
const WG_SColumn s_aRace[] = {
    {0x00, "IDrace", I, 0, 0, ""},
    {0x01, "fkIDcountry", I, 0, 0x4E, "GameManager_Abstract GameManager_Library Roster Process_Classification Process_InscriptionSeason Process_TeamManager IRS2_Race_Normal"},
    {0x03, "fkIDnewUCI_class", I, 0, 0x41, "GameManager_Career GameManager_Abstract Process_Classification Roster Process_ProgramLeader Process_Forme"},
    {0x0B, "fkIDfirst_stage", I, 0, 0x95, "GameManager_Abstract GameManager_Career GameManager_Library Roster Process_ProgramLeader Process_InscriptionSeason"},
    {0x0C, "fkIDlast_stage", I, 0, 0x95, "GameManager_Abstract GameManager_Library Process_Classification Process_ProgramLeader Process_Training IRS2_Race_Abstract"},
    {0x0D, "gene_b_inscriptionsdone", I, 0, 0, "GameManager_Abstract Process_InscriptionSeason"},
    {0x12, "gene_i_num_stages", I, N, 0, "GameManager_Abstract GameManager_Library"},
    {0x13, "gene_i_num_relief_1", I, N, 0, "GameManager_Library"},
    {0x14, "gene_i_num_relief_2", I, N, 0, "GameManager_Library"},
    {0x15, "gene_i_num_relief_other", I, N, 0, "GameManager_Library"},
    {0x17, "gene_i_min_cyclists", I, 0, 0, "GameManager_Abstract Roster"},
    {0x18, "gene_i_max_cyclists", I, 0, 0, "Roster"},
    {0x1B, "gene_li_teams", LI, 0, 0x2D, "GameManager_Abstract Process_PrepareTeamsForStage Process_InscriptionSeason"},
    {0x1D, "gene_sz_name", S, 0, 0, "Process_Classification Process_InscriptionSeason"},
    {0x21, "gene_sz_custom_name", S, N, 0, "GameManager_Library"},
    {0x2A, "gene_b_custom", I, N, 0, "GameManager_Library"},
    {0x30, "fkIDleader", I, DZ, 0x11, "Process_Classification"},
    {0x31, "fkIDdivision", I, DZ, WG_T_DIVISION, "Process_InscriptionSeason Process_TeamManager"},
    {0x32, "gene_sz_classification_file", S, D, 0, "BonusSprint"},
    {0x33, "gene_i_num_days", I, D, 0, "Process_TeamManager"},
};
// The shortest case of position and id drifting apart: 0x01 is not used, so gene_i_value is the
// second column of the array and still has id 0x02. Its join id is 0x8902.
const WG_SColumn s_aRaceOrder[] = {
    {0x00, "IDrace_order", I, N, 0, ""},
    {0x02, "gene_i_value", I, N, 0, "Simulation"},
};
// STA_stage 0x9513: the length in km, a float (the quick simulation; the custom tours write a
// distance x 0.01).
const WG_SColumn s_aStage[] = {
    {0x00, "IDstage", I, 0, 0, ""},
    {0x01, "fkIDrace", I, 0, 0x85, "GameManager_Abstract GameManager_Career CyclistDiscussion GameManager_Library"},
    {0x02, "gene_i_day", I, N, 0, "GameManager_Abstract GameManager_Library"},
    {0x03, "gene_i_month", I, 0, 0, "GameManager_Abstract CyclistDiscussion GameManager_Library Process_RandomWeather Process_ProgramLeader"},
    {0x04, "gene_i_computed_date", I, 0, 0, "GameManager_Abstract GameManager_Library Process_PrepareTeamsForStage Process_ProgramLeader Process_InscriptionSeason"},
    {0x05, "fkIDstage_type", I, 0, 0, "GameManager_Library Process_Classification Roster Process_PrepareTeamsForStage Process_EquipmentSelection IRC2_CWorld IRC2_CCyclistManager"},
    {0x06, "fkIDrelief", I, 0, 0, "GameManager_Library Roster Process_PrepareTeamsForStage Process_EquipmentSelection Process_InscriptionSeason IRS2_Race_Abstract IRS2_Race_TimeTrial"},
    {0x10, "gene_f_weather_tendency", F, 0, 0, "Process_RandomWeather"},
    {0x12, "gene_i_stage_number", I, 0, 0, "GameManager_Abstract GameManager_Library Process_Classification Process_PrepareTeamsForStage Process_Forme IRS2_Race_Abstract"},
    {0x13, "gene_f_length", F, N, 0, "GameManager_Library IRS2_Race_TimeTrial Simulation"},
    {0x17, "gene_i_feeding_zones", I, N, 0, "GameManager_Library IRS2_Race_Normal"},
    {0x18, "gene_f_group_gap", F, 0, 0, "GameManager_Library Process_Classification Process_PrepareTeamsForStage IRS2_Race_Normal IRS2_CSprintManager IRS2_Cyclist Simulation"},
    {0x1B, "gene_b_selected", I, N, 0, "GameManager_Abstract GameManager_Career"},
    {0x1E, "gene_i_weather", I, 0, 0, "GameManager_Abstract Process_RandomWeather IRS2_Race_Normal IRS2_CRaceCommentary IRS2_CRain IRC2_Race_Abstract IRC2_Sound"},
    {0x1F, "gene_i_temperature", I, 0, 0, "GameManager_Abstract Process_RandomWeather IRS2_Race_Normal IRC2_Sound"},
    {0x20, "gene_i_base_temperature", I, 0, 0, "Process_RandomWeather"},
    {0x22, "gene_f_mountain", F, N, 0, "GameManager_Library IRS2_Cyclist"},
    {0x23, "gene_b_cobbles", I, N, 0, "GameManager_Library"},
    {0x28, "fkIDday", I, 0, 0x16, "GameManager_Library Process_ProgramLeader"},
    {0x29, "gene_sz_file", S, 0, 0, "GameManager_Library Roster Process_PrepareTeamsForStage"},
    {0x2A, "gene_sz_name", S, 0, 0, "GameManager_Library Process_Classification Process_EquipmentSelection"},
    {0x35, "gene_sz_file_ladder", S, 0, 0, "GameManager_Library Roster Process_PrepareTeamsForStage"},
    {0x36, "gene_sz_md5", S, N, 0, "GameManager_Library"},
    {0x37, "gene_i_yearly_reset", I, N, 0, "GameManager_Abstract"},
};
// No column in these arrays names 0x9A as its table, so no stored key has to be followed up when a
// class is added or renumbered here.
const WG_SColumn s_aTemperatureClass[] = {
    {0x00, "IDtemperature_class", I, 0, 0, ""},
    {0x02, "gene_i_low", I, 0, 0, "Process_RandomWeather"},
    {0x03, "gene_i_high", I, 0, 0, "Process_RandomWeather"},
};
// The key has the same name as the key of DYN_training_camp, but this is the place (0x9E) and the
// other is the camp held there (0x2F). fkIDplace of a camp and fkIDcamp_place of the news lead
// here, while training_camp_i_current of a rider leads to the other table.
const WG_SColumn s_aTrainingCampPlace[] = {
    {0x00, "IDtraining_camp", I, 0, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
    {0x02, "gene_i_kind", I, N, 0, "Process_TrainingCamps"},
    {0x05, "gene_i_bonus_duration", I, N, 0, "Process_TrainingCamps"},
};
// The suffix of each intensity is its column id in hexadecimal, so 0a follows 09 and the twelve
// values end at 0c. A rider names a row through training_i_type (0x1118), a key column despite its
// name, where zero means no type.
const WG_SColumn s_aTrainingType[] = {
    {0x00, "IDtraining_type", I, 0, 0, ""},
    {0x01, "gene_i_intensity_01", I, N, 0, "Process_Training"},
    {0x02, "gene_i_intensity_02", I, N, 0, "Process_Training"},
    {0x03, "gene_i_intensity_03", I, N, 0, "Process_Training"},
    {0x04, "gene_i_intensity_04", I, N, 0, "Process_Training"},
    {0x05, "gene_i_intensity_05", I, N, 0, "Process_Training"},
    {0x06, "gene_i_intensity_06", I, N, 0, "Process_Training"},
    {0x07, "gene_i_intensity_07", I, N, 0, "Process_Training"},
    {0x08, "gene_i_intensity_08", I, N, 0, "Process_Training"},
    {0x09, "gene_i_intensity_09", I, N, 0, "Process_Training"},
    {0x0A, "gene_i_intensity_0a", I, N, 0, "Process_Training"},
    {0x0B, "gene_i_intensity_0b", I, N, 0, "Process_Training"},
    {0x0C, "gene_i_intensity_0c", I, N, 0, "Process_Training"},
};
// The weights take 0x03 to 0x0B, but a tenth one is at 0x24, among the bounds, which take 0x0C to
// 0x23 and then 0x25 and 0x26. Both groups are floats, so a loop over the bounds that does not
// skip 0x24 would pick up a weight without any type error.
const WG_SColumn s_aTypeRider[] = {
    {0x00, "IDtype_rider", I, N, 0, ""},
    {0x03, "gene_f_weight_03", F, N, 0, "Common"},
    {0x04, "gene_f_weight_04", F, N, 0, "Common"},
    {0x05, "gene_f_weight_05", F, N, 0, "Common"},
    {0x06, "gene_f_weight_06", F, N, 0, "Common"},
    {0x07, "gene_f_weight_07", F, N, 0, "Common"},
    {0x08, "gene_f_weight_08", F, N, 0, "Common"},
    {0x09, "gene_f_weight_09", F, N, 0, "Common"},
    {0x0A, "gene_f_weight_0a", F, N, 0, "Common"},
    {0x0B, "gene_f_weight_0b", F, N, 0, "Common"},
    {0x0C, "gene_f_bound_0c", F, N, 0, "Process_InterSeason"},
    {0x0D, "gene_f_bound_0d", F, N, 0, "Process_InterSeason"},
    {0x0E, "gene_f_bound_0e", F, N, 0, "Process_InterSeason"},
    {0x0F, "gene_f_bound_0f", F, N, 0, "Process_InterSeason"},
    {0x10, "gene_f_bound_10", F, N, 0, "Process_InterSeason"},
    {0x11, "gene_f_bound_11", F, N, 0, "Process_InterSeason"},
    {0x12, "gene_f_bound_12", F, N, 0, "Process_InterSeason"},
    {0x13, "gene_f_bound_13", F, N, 0, "Process_InterSeason"},
    {0x14, "gene_f_bound_14", F, N, 0, "Process_InterSeason"},
    {0x15, "gene_f_bound_15", F, N, 0, "Process_InterSeason"},
    {0x16, "gene_f_bound_16", F, N, 0, "Process_InterSeason"},
    {0x17, "gene_f_bound_17", F, N, 0, "Process_InterSeason"},
    {0x18, "gene_f_bound_18", F, N, 0, "Process_InterSeason"},
    {0x19, "gene_f_bound_19", F, N, 0, "Process_InterSeason"},
    {0x1A, "gene_f_bound_1a", F, N, 0, "Process_InterSeason"},
    {0x1B, "gene_f_bound_1b", F, N, 0, "Process_InterSeason"},
    {0x1C, "gene_f_bound_1c", F, N, 0, "Process_InterSeason"},
    {0x1D, "gene_f_bound_1d", F, N, 0, "Process_InterSeason"},
    {0x1E, "gene_f_bound_1e", F, N, 0, "Common Process_InterSeason"},
    {0x1F, "gene_f_bound_1f", F, N, 0, "Common Process_InterSeason"},
    {0x20, "gene_f_bound_20", F, N, 0, "Process_InterSeason"},
    {0x21, "gene_f_bound_21", F, N, 0, "Process_InterSeason"},
    {0x22, "gene_f_bound_22", F, N, 0, "Process_InterSeason"},
    {0x23, "gene_f_bound_23", F, N, 0, "Process_InterSeason"},
    {0x24, "gene_f_weight_24", F, N, 0, "Common"},
    {0x25, "gene_f_bound_25", F, N, 0, "Process_InterSeason"},
    {0x26, "gene_f_bound_26", F, N, 0, "Process_InterSeason"},
};
// Two sets of terms stand side by side: wage and years in 0x06 and 0x07, and the same pair with
// the suffix _offer in 0x0B and 0x0C. Their types match, so the setters cannot notice a write to
// the wrong set. Wages are floats but finan_i_breakup_value is an integer.
const WG_SColumn s_aNegociation[] = {
    {0x00, "IDnegociation", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Process_InterSeason Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x02, "fkIDaskingteam", I, 0, 0x2D, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x03, "fkIDstate_negociation", I, 0, 0, "Process_Transfer2"},
    {0x04, "gene_i_date_answer", I, 0, 0, "Process_Transfer2"},
    {0x05, "gene_i_mood", I, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x06, "finan_f_period_wage", F, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x07, "gene_i_num_years", I, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x08, "gene_i_demand_a", I, 0, 0, "Process_Transfer2"},
    {0x09, "gene_i_demand_b", I, 0, 0, "Process_Transfer2"},
    {0x0A, "gene_i_date_effect", I, 0, 0, "Process_Transfer2 Process_Transfer_IA"},
    {0x0B, "finan_f_period_wage_offer", F, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x0C, "gene_i_num_years_offer", I, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x0D, "gene_i_term", I, 0, 0, "Process_Transfer2 Process_Transfer_IA"},
    {0x0F, "finan_i_breakup_value", I, 0, 0, "Process_Transfer2 Process_Transfer_IA Process_Transfer_IA_Recruitment"},
    {0x10, "gene_b_processed", I, 0, 0, "Process_Transfer2 Process_Transfer_IA"},
};
// A row holds a whole scale as one integer list, so the number of steps is the length of the list.
// DYN_team names the row through finan_i_budget_class (0x2D6E): a team of class 3 uses the row
// with key 3, so the keys here have to follow the classes.
const WG_SColumn s_aSalaryGrid[] = {
    {0x00, "IDsalary_grid", I, N, 0, ""},
    {0x01, "gene_li_salaries", LI, N, 0, "GameManager_Abstract"},
};
// The ids differ from those of s_aRecrutementReflexion: the team is at 0x05 here and at 0x02
// there, and gene_i_critere is at 0x03 here and at 0x06 there. As 0x02 does not exist in this
// table, a team written by the other layout is refused and counted.
const WG_SColumn s_aPlanningRecruitment[] = {
    {0x00, "IDplanning_recruitment", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Process_Transfer_IA_Recruitment"},
    {0x03, "gene_i_critere", I, 0, 0, "Process_Transfer_IA_Recruitment"},
    {0x04, "gene_i_date_action", I, 0, 0, "Process_Transfer_IA_Recruitment"},
    {0x05, "fkIDteam", I, 0, 0x2D, "Process_Transfer_IA_Recruitment"},
    {0x06, "gene_b_breakup_asked", I, 0, 0, "Process_Transfer_IA_Recruitment"},
};
// The offered wage is an integer in this table, while DYN_negociation keeps its offer as a float
// (0xB80B). The row writer therefore needs i() here and f() there, and a fraction is lost on the
// way into this table.
const WG_SColumn s_aRecrutementReflexion[] = {
    {0x00, "IDrecrutement_reflexion", I, 0, 0, ""},
    {0x01, "fkIDcyclist", I, 0, 0x11, "Process_Transfer_IA_Recruitment"},
    {0x02, "fkIDteam", I, 0, 0x2D, "Process_Transfer_IA_Recruitment"},
    {0x03, "gene_i_num_years", I, 0, 0, "Process_Transfer_IA_Recruitment"},
    {0x04, "finan_i_wage_offer", I, 0, 0, "Process_Transfer_IA_Recruitment"},
    {0x05, "gene_i_date_fin_reflexion", I, 0, 0, "Process_Transfer_IA_Recruitment"},
    {0x06, "gene_i_critere", I, 0, 0, "Process_Transfer_IA_Recruitment"},
    {0x07, "gene_i_mood", I, 0, 0, "Process_Transfer_IA_Recruitment"},
};
// Rider and team may each be zero, so one table can hold rankings of riders and rankings of teams.
// Value and rank make sense only together with the race and with fkIDclassification, which tells
// the ranking a row belongs to.
const WG_SColumn s_aClassificationRace[] = {
    {0x00, "IDclassification_race", I, 0, 0, ""},
    {0x01, "fkIDrace", I, 0, 0x85, "GameManager_Abstract Process_Classification IRS2_Race_Abstract IRS2_Cyclist IRC2_CCyclistManager"},
    {0x02, "fkIDcyclist", I, Z, 0x11, "GameManager_Abstract Process_Classification Process_InterSeason IRS2_Race_Abstract IRS2_Cyclist IRC2_CCyclistManager"},
    {0x03, "fkIDteam", I, Z, 0x2D, "Process_Classification Process_InterSeason IRS2_Race_Abstract"},
    {0x04, "fkIDclassification", I, 0, WG_T_CLASSIFICATION, "Process_Classification IRS2_Race_Abstract IRS2_Cyclist IRC2_CCyclistManager"},
    {0x05, "gene_i_value", I, 0, 0, "Process_Classification IRS2_Race_Abstract IRS2_Cyclist IRC2_CCyclistManager"},
    {0x06, "gene_i_rank", I, 0, 0, "Process_Classification IRS2_Race_Abstract IRS2_Cyclist Simulation IRC2_CCyclistManager"},
    {0x07, "fkIDclassification_state", I, 0, 0, "GameManager_Abstract Process_Classification IRS2_Race_Abstract IRC2_CCyclistManager"},
};
// Ids 0x02 to 0x07 have the same names, types and tables as in s_aClassificationRace, so the same
// column numbers work for both. The differences are 0x01, a stage here and a race there, and 0x08,
// which exists only here and leads to a row of the race classification, with zero for none.
const WG_SColumn s_aClassificationStage[] = {
    {0x00, "IDclassification_stage", I, 0, 0, ""},
    {0x01, "fkIDstage", I, 0, 0x95, "GameManager_Abstract Process_Classification"},
    {0x02, "fkIDcyclist", I, Z, 0x11, "GameManager_Abstract Process_Classification Process_InterSeason"},
    {0x03, "fkIDteam", I, Z, 0x2D, "Process_Classification Process_InterSeason"},
    {0x04, "fkIDclassification", I, 0, WG_T_CLASSIFICATION, "Process_Classification"},
    {0x05, "gene_i_value", I, 0, 0, "Process_Classification"},
    {0x06, "gene_i_rank", I, 0, 0, "Process_Classification"},
    {0x07, "fkIDclassification_state", I, 0, 0, "GameManager_Abstract Process_Classification"},
    {0x08, "fkIDclassification_race", I, Z, 0xC4, "Process_Classification"},
};
// Marked N and not ND: the name of gene_sz_name is ours, but its id is the one that Common and
// IRC2_Race_Abstract use, so the column cannot be moved to another id.
const WG_SColumn s_aSprintType[] = {
    {0x00, "IDsprint_type", I, 0, 0, ""},
    {0x01, "gene_sz_name", S, N, 0, "Common IRC2_Race_Abstract"},
};
// STA_program_zvm5 0xCE03-0xCE05: Process_ProgramLeader reads them as fitness_f_min,
// fitness_f_max and the option list; CyclistDiscussion names the bounds gene_f_min_capital and
// gene_f_max_capital and reads 0xCE05 as races. Process_ProgramLeader's columns are kept at
// 03-05; the capital bounds are their own columns holding the same values, and every option
// key is also the key of the first race it lists, so that CyclistDiscussion's draw from 0xCE05
// names a race too.
const WG_SColumn s_aProgram[] = {
    {0x00, "IDprogram", I, 0, 0, ""},
    {0x01, "fkIDtype_leader", I, D, 0, "CyclistDiscussion Process_ProgramLeader"},
    {0x02, "gene_i_month", I, D, 0, "CyclistDiscussion Process_ProgramLeader"},
    {0x03, "fitness_f_min", F, 0, 0, "Process_ProgramLeader"},
    {0x04, "fitness_f_max", F, 0, 0, "CyclistDiscussion Process_ProgramLeader"},
    {0x05, "list_i_options", LI, 0, 0xCF, "CyclistDiscussion Process_ProgramLeader"},
    {0x06, "gene_f_min_capital", F, D, 0, "CyclistDiscussion"},
    {0x07, "gene_f_max_capital", F, D, 0, "CyclistDiscussion"},
};
// A program reaches its races in two steps, from its option list to a row here and from
// list_i_races to STA_race. As an option's key is also the key of its first race, option 12 starts
// with race 12, and two options cannot start with the same race. Reordering the list alone would
// break that rule.
const WG_SColumn s_aProgramOption[] = {
    {0x00, "IDprogram_option", I, 0, 0, ""},
    {0x01, "list_i_races", LI, 0, 0x85, "Process_ProgramLeader"},
    {0x02, "gene_f_load", F, 0, 0, "Process_ProgramLeader"},
};
// fkIDnext_handicap points into this same table, so handicaps form a chain and zero is its end. A
// chain that came back to an earlier row would have no end. The factor names carry their column id
// in hexadecimal, so gene_f_factor_0b is at 0x0B.
const WG_SColumn s_aHandicap[] = {
    {0x00, "IDhandicap", I, N, 0, ""},
    {0x0B, "gene_f_factor_0b", F, N, 0, "IRS2_Cyclist"},
    {0x0C, "gene_f_factor_0c", F, N, 0, "IRS2_Cyclist"},
    {0x0D, "gene_f_factor_0d", F, N, 0, "IRS2_Cyclist"},
    {0x0E, "gene_f_factor_0e", F, N, 0, "IRS2_Cyclist"},
    {0x0F, "gene_f_factor_0f", F, N, 0, "IRS2_Cyclist"},
    {0x10, "gene_f_factor_10", F, N, 0, "IRS2_Cyclist"},
    {0x11, "gene_f_factor_11", F, N, 0, "IRS2_Cyclist"},
    {0x12, "gene_f_factor_12", F, N, 0, "IRS2_Cyclist"},
    {0x13, "fkIDnext_handicap", I, NZ, 0xD0, "Process_Injuries"},
};
// The points are a list, so one row can hold as many values as are needed. fkIDclassification has
// its table recorded, but fkIDclassification_source has 0 there, so this schema does not say which
// rows its values name.
const WG_SColumn s_aUCIBonus[] = {
    {0x00, "IDUCI_bonus", I, D, 0, ""},
    {0x01, "fkIDnewUCI_class", I, D, 0x41, "Process_Classification"},
    {0x02, "fkIDclassification", I, D, WG_T_CLASSIFICATION, "Process_Classification"},
    {0x03, "fkIDclassification_source", I, D, 0, "Process_Classification"},
    {0x04, "gene_li_points", LI, D, 0, "Process_Classification"},
};
// The titles are an integer list with 0 as its table: the elements are numbers, not text, and the
// schema ties them to no row.
const WG_SColumn s_aJournalTitle[] = {
    {0x00, "IDjournal_title", I, D, 0, ""},
    {0x01, "gene_li_titles", LI, D, 0, "Process_Classification"},
};
// Teams in a race name a row here (0x2E03), and so does a race class through fkIDtype_invitation
// (0x410D). Reusing a key for another state therefore alters the meaning of both kinds of row.
const WG_SColumn s_aInvitationState[] = {
    {0x00, "IDinvitation_state", I, D, 0, ""},
    {0x01, "gene_b_dorace", I, D, 0, "Roster Process_PrepareTeamsForStage Process_InscriptionSeason"},
    {0x02, "gene_sz_name", S, ND, 0, ""},
};
// Three columns of DYN_cyclist hold keys of this table: 0x0D, 0x0E and 0x0F. gene_i_order is
// separate from the key, so the order can be changed without renumbering the rows that riders
// refer to.
const WG_SColumn s_aCyclistStatut[] = {
    {0x00, "IDcyclist_statut", I, D, 0, ""},
    {0x01, "gene_i_order", I, D, 0, "Process_Classification"},
};
// Shared by four tables: team state, division, equipment marque and classification. A column added
// here appears in all four, so a table that needs something different should get an array of its
// own. The key is called just ID, so its name does not tell which table it belongs to.
const WG_SColumn s_aNamed[] = {
    {0x00, "ID", I, ND, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
};
// It has the shape of s_aNamed but its own array, because neither name here is marked as ours and
// gene_sz_name has readers. The table itself is marked ND in s_aGameTables, so the marks of a
// table and of its columns are set separately.
const WG_SColumn s_aEquipmentType[] = {
    {0x00, "IDtype_equipment", I, D, 0, ""},
    {0x01, "gene_sz_name", S, D, 0, "Process_EquipmentSelection Process_InterSeason"},
};
// A charge depends on three keys together. A full set needs a row for each combination: 10
// countries and 3 classes would make 10 x 10 x 3 = 300 rows. Both country columns have the same
// type and table, so swapping 0x01 and 0x02 raises no error.
const WG_SColumn s_aTransportCharges[] = {
    {0x00, "IDtransport_charges", I, D, 0, ""},
    {0x01, "fkIDcountry_team", I, D, 0x4E, "Process_TeamManager"},
    {0x02, "fkIDcountry_race", I, D, 0x4E, "Process_TeamManager"},
    {0x03, "fkIDUCI_class", I, D, 0x41, "Process_TeamManager"},
    {0x04, "finan_i_charge_per_day", I, D, 0, "Process_TeamManager"},
};
// Secondary sponsors name a row here through fkIDbudget. This amount is a float but the sponsor's
// own finan_i_month_amount is an integer, so a value derived from it has to be made whole before
// it is stored there.
const WG_SColumn s_aBudget[] = {
    {0x00, "IDbudget", I, D, 0, ""},
    {0x01, "finan_f_amount", F, D, 0, "Process_Sponsor"},
};
// There is no column for a state, so what a row records about a rider and a race holds for as long
// as the row exists.
const WG_SColumn s_aPromesseCourse[] = {
    {0x00, "IDpromesse_course", I, D, 0, ""},
    {0x01, "fkIDcyclist", I, D, 0x11, "Process_Classification"},
    {0x02, "fkIDrace", I, D, 0x85, "Process_Classification Process_TeamManager"},
};
// No reader is listed for either column, but fkIDmonth of DYN_day holds keys of this table, so the
// rows are needed as its target.
const WG_SColumn s_aMonth[] = {
    {0x00, "IDmonth", I, ND, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
};
// Sponsor and team name each other, through fkIDteam here and fkIDsponsor in DYN_team (0x2D90).
// Both may be zero, so either can exist without the other, but when one side is set the other has
// to match.
const WG_SColumn s_aSponsor[] = {
    {0x00, "IDsponsor", I, ND, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
    {0x02, "fkIDteam", I, NDZ, 0x2D, ""},
    {0x03, "finan_f_amount", F, ND, 0, ""},
};

// The link to a team is kept on both sides: the sponsor has one fkIDteam, zero while it has none,
// and a team has three slots, 0x8B to 0x8D. A team can thus have up to three secondary sponsors
// and a sponsor at most one team. The end is split into month and year, while the agreement date
// is a single integer.
const WG_SColumn s_aSecondarySponsor[] = {
    {0x00, "IDsecondary_sponsor", I, D, 0, ""},
    {0x01, "gene_sz_name", S, D, 0, "Process_Sponsor"},
    {0x02, "fkIDteam", I, DZ, 0x2D, "Process_Sponsor"},
    {0x03, "fkIDcountry", I, D, 0x4E, "Process_Sponsor"},
    {0x04, "fkIDcountry2", I, D, 0x4E, "Process_Sponsor"},
    {0x05, "fkIDcountry3", I, D, 0x4E, "Process_Sponsor"},
    {0x06, "fkIDbudget", I, D, WG_T_BUDGET, "Process_Sponsor"},
    {0x07, "finan_i_month_amount", I, D, 0, "Process_Sponsor"},
    {0x08, "gene_i_financial_situation", I, D, 0, "Process_Sponsor"},
    {0x09, "fkIDindustry_branch", I, D, 0, "Process_Sponsor"},
    {0x0A, "gene_i_end_month", I, D, 0, "Process_Sponsor"},
    {0x0B, "gene_i_end_year", I, D, 0, "Process_Sponsor"},
    {0x0C, "gene_i_agreement_date", I, D, 0, "Process_Sponsor"},
    {0x0D, "gene_li_refused_teams", LI, D, 0x2D, "Process_Sponsor"},
    {0x0E, "fkIDsecondary_sponsor_state", I, D, 0, "Process_Sponsor"},
};
// Each row pairs one secondary sponsor with one team and has its own key, so a sponsor can be
// linked to several teams here although its own row has room for a single fkIDteam.
const WG_SColumn s_aSecondarySponsorNegociation[] = {
    {0x00, "IDsecondary_sponsor_negociation", I, D, 0, ""},
    {0x01, "fkIDsecondary_sponsor", I, D, WG_T_SECONDARY_SPONSOR, "Process_Sponsor"},
    {0x02, "fkIDteam", I, D, 0x2D, "Process_Sponsor"},
};
// Each application is a row of its own, so a manager can have several teams here and a team
// several managers.
const WG_SColumn s_aManagerApplication[] = {
    {0x00, "IDmanager_application", I, D, 0, ""},
    {0x01, "fkIDmanager", I, D, 0x1E, "Process_TeamManager"},
    {0x02, "fkIDteam", I, D, 0x2D, "Process_TeamManager"},
    {0x03, "gene_i_date", I, D, 0, "Process_TeamManager"},
};
// Area and team carry the zero mark but the staff member does not, so a row can stand for a person
// who has neither. A reader has to test for zero before it follows 0x02 or 0x03 to another table.
const WG_SColumn s_aScoutMission[] = {
    {0x00, "IDscout_mission", I, D, 0, ""},
    {0x01, "fkIDstaff", I, D, 0x2B, "Process_Scout"},
    {0x02, "fkIDnewrider_area", I, DZ, 0x76, "Process_Scout"},
    {0x03, "fkIDteam", I, DZ, 0x2D, "Process_Scout"},
    {0x04, "gene_i_date_end", I, D, 0, "Process_Scout"},
};
// A report names the rider and the staff member but not the mission, so it does not depend on the
// mission row staying as it was. gene_i_comment is a number with 0 as its table, not a text.
const WG_SColumn s_aScoutReport[] = {
    {0x00, "IDscout_report", I, D, 0, ""},
    {0x01, "fkIDcyclist", I, D, 0x11, "Process_Scout"},
    {0x02, "fkIDstaff", I, D, 0x2B, "Process_Scout"},
    {0x03, "gene_i_potential_estimate", I, D, 0, "Process_Scout"},
    {0x04, "gene_i_comment", I, D, 0, "Process_Scout"},
    {0x05, "gene_i_evaluation", I, D, 0, "Process_Scout"},
    {0x06, "gene_i_date", I, D, 0, "Process_Scout"},
};

// Local database.
const WG_SColumn s_aAdapter[] = {
    {0x00, "IDadapter", I, N, 0, ""},
    {0x01, "gene_sz_description", S, N, 0, "CVelkrast"},
};
// fkIDadapter leads to table 0x17 of the local database, so a lookup has to ask for
// WG_EDATABASE_Local. Width, height and bit depth together make one mode, so one size at two
// depths takes two rows.
const WG_SColumn s_aResolution[] = {
    {0x00, "IDresolution", I, N, 0, ""},
    {0x01, "fkIDadapter", I, N, 0x17, "CVelkrast"},
    {0x02, "gene_i_width", I, N, 0, "CVelkrast"},
    {0x03, "gene_i_height", I, N, 0, "CVelkrast"},
    {0x04, "gene_i_bit_depth", I, N, 0, "CVelkrast"},
};
// Id 0x02 is skipped: gene_b_available is at position 2 but has id 0x03, the one that CVelkrast
// reads.
const WG_SColumn s_aLanguage[] = {
    {0x00, "IDlanguage", I, N, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
    {0x03, "gene_b_available", I, N, 0, "CVelkrast"},
};
const WG_SColumn s_aTimeFactor[] = {
    {0x00, "IDtime_factor", I, N, 0, ""},
    {0x01, "gene_f_factor", F, N, 0, "CVelkrast"},
};
// Used for both SYS_game_action (0xB3) and SYS_game_state (0xB4), so the key is called
// IDgame_action even in the table of states, and a changed column reaches both.
const WG_SColumn s_aAction[] = {
    {0x00, "IDgame_action", I, N, 0, ""},
    {0x01, "gene_sz_name", S, N, 0, "CVelkrast"},
};
// An option is a float whatever it stands for, so a whole number is written with f() too. Value,
// default and saved value are separate columns, at 0x02, 0x05 and 0x06, and writing one leaves the
// others as they were.
const WG_SColumn s_aOption[] = {
    {0x00, "IDoption", I, N, 0, ""},
    {0x01, "gene_sz_name", S, ND, 0, ""},
    {0x02, "gene_f_value", F, 0, 0, "InRaceClient_Library CVelkrast Setup"},
    {0x05, "gene_f_default", F, N, 0, "CVelkrast"},
    {0x06, "gene_f_saved", F, N, 0, "InRaceClient_Library"},
};
// The names have no type prefix, unlike those of the other arrays. IDcountry and IDnewUCI_class
// have 0 as their table: STA_country and STA_UCI_class are not in the local list, so the keys
// cannot be followed inside this database.
const WG_SColumn s_aCustomTour[] = {
    {0x00, "IDcustom_tour", I, N, 0, ""},
    {0x01, "name", S, 0, 0, "GameManager_Library"},
    {0x02, "numStages", I, 0, 0, "GameManager_Library"},
    {0x03, "IDcountry", I, 0, 0, "GameManager_Library"},
    {0x04, "IDnewUCI_class", I, 0, 0, "GameManager_Library"},
    {0x09, "filename", S, 0, 0, "GameManager_Library"},
};
// timegap is an integer here, but the group gap of STA_stage (0x9518) is a float, while mountain
// is a float in both. Id 0x07 is not used, so stagenumber is at position 7 with id 0x08.
const WG_SColumn s_aCustomTourStage[] = {
    {0x00, "IDcustom_tour_stage", I, N, 0, ""},
    {0x01, "name", S, 0, 0, "GameManager_Library"},
    {0x02, "file", S, 0, 0, "GameManager_Library"},
    {0x03, "IDrelief", I, 0, 0, "GameManager_Library"},
    {0x04, "IDstage_type", I, 0, 0, "GameManager_Library"},
    {0x05, "ravitos", I, 0, 0, "GameManager_Library"},
    {0x06, "mountain", F, 0, 0, "GameManager_Library"},
    {0x08, "stagenumber", I, 0, 0, "GameManager_Library"},
    {0x09, "timegap", I, 0, 0, "GameManager_Library"},
};
// A row gives one multisample type for one adapter, so an adapter with three types takes three
// rows.
const WG_SColumn s_aMultisample[] = {
    {0x00, "IDmultisample", I, N, 0, ""},
    {0x01, "fkIDadapter", I, N, 0x17, "CVelkrast"},
    {0x02, "gene_i_multisample_type", I, N, 0, "CVelkrast"},
};

// The column count comes from the size of the array, so an added column is counted without any
// further change; the two entries of s_aDay give 2. This works only with the array itself: a
// pointer would compile, but sizeof would then measure the pointer and the count would be wrong.
#define WG_TABLE(id, name, flags, columns) {id, name, flags, columns, i32x(sizeof(columns) / sizeof(columns[0]))}

// The position of an entry is the index given to DefineTable and taken by WG_fn_poGetTable, while
// its first field is the table id: DYN_split_team is at index 0 and has id 0x08. Ids have to be
// unique within the list, since WG_fn_poFindTable returns the first match and a second entry would
// never be found by id. The flags of a table stand apart from those of its columns: DYN_news has 0
// although its columns after the key are marked N.
const WG_STable s_aGameTables[] = {
    WG_TABLE(0x08, "DYN_split_team", N, s_aSplitTeam),
    WG_TABLE(0x09, "DYN_split", N, s_aSplit),
    WG_TABLE(0x0F, "DYN_contract_cyclist", 0, s_aContractCyclist),
    WG_TABLE(0x10, "DYN_contract_manager", 0, s_aContractManager),
    WG_TABLE(0x11, "DYN_cyclist", 0, s_aCyclist),
    WG_TABLE(0x12, "DYN_career", N, s_aCareer),
    WG_TABLE(0x16, "DYN_day", 0, s_aDay),
    WG_TABLE(0x18, "DYN_equipment_selection", 0, s_aEquipmentSelection),
    WG_TABLE(0x1A, "DYN_fitness_program", 0, s_aFitnessProgram),
    WG_TABLE(0x1C, "DYN_injury", 0, s_aInjury),
    WG_TABLE(0x1D, "DYN_leader_program", 0, s_aLeaderProgram),
    WG_TABLE(0x1E, "DYN_manager", 0, s_aManager),
    WG_TABLE(0x1F, "DYN_news", 0, s_aNews),
    WG_TABLE(0x20, "DYN_objective_given", N, s_aObjectiveGiven),
    WG_TABLE(0x21, "DYN_palmares", 0, s_aPalmares),
    WG_TABLE(0x25, "DYN_young_rider", N, s_aYoungRider),
    WG_TABLE(0x2B, "DYN_staff", 0, s_aStaff),
    WG_TABLE(0x2C, "DYN_favorites", 0, s_aFavorites),
    WG_TABLE(0x2D, "DYN_team", 0, s_aTeam),
    WG_TABLE(0x2E, "DYN_team_race", 0, s_aTeamRace),
    WG_TABLE(0x2F, "DYN_training_camp", 0, s_aTrainingCamp),
    WG_TABLE(0x30, "DYN_training_camp_bonus", 0, s_aTrainingCampBonus),
    WG_TABLE(0x36, "GAM_game", 0, s_aGame),
    WG_TABLE(0x3A, "GAM_user", 0, s_aUser),
    WG_TABLE(0x41, "STA_UCI_class", 0, s_aUCIClass),
    WG_TABLE(0x4E, "STA_country", 0, s_aCountry),
    WG_TABLE(0x53, "STA_cyclist_state", 0, s_aCyclistState),
    WG_TABLE(0x54, "STA_term", N, s_aTerm),
    WG_TABLE(0x59, "STA_equipment", 0, s_aEquipment),
    WG_TABLE(0x5A, "STA_equipment_delta_charac", 0, s_aEquipmentDelta),
    WG_TABLE(0x67, "STA_injury", 0, s_aInjuryKind),
    WG_TABLE(0x68, "STA_injury_label", 0, s_aInjuryLabel),
    WG_TABLE(0x6D, "DYN_ladder_cyclist", N, s_aLadderCyclist),
    WG_TABLE(0x76, "STA_newrider_area", 0, s_aNewriderArea),
    WG_TABLE(0x78, "STA_newrider_firstname", 0, s_aNewriderName),
    WG_TABLE(0x79, "STA_newrider_lastname", 0, s_aNewriderName),
    WG_TABLE(0x7D, "STA_objective", N, s_aObjective),
    WG_TABLE(0x80, "STA_form_curve", 0, s_aFormCurve),
    WG_TABLE(0x85, "STA_race", 0, s_aRace),
    WG_TABLE(0x89, "DYN_race_order", N, s_aRaceOrder),
    WG_TABLE(0x95, "STA_stage", 0, s_aStage),
    WG_TABLE(0x9A, "STA_temperature_class", 0, s_aTemperatureClass),
    WG_TABLE(0x9E, "STA_training_camp", 0, s_aTrainingCampPlace),
    WG_TABLE(0xA1, "STA_training_type", 0, s_aTrainingType),
    WG_TABLE(0xAA, "STA_type_rider", N, s_aTypeRider),
    WG_TABLE(0xB8, "DYN_negociation", 0, s_aNegociation),
    WG_TABLE(0xBA, "STA_salary_grid", N, s_aSalaryGrid),
    WG_TABLE(0xC2, "DYN_planning_recruitment", 0, s_aPlanningRecruitment),
    WG_TABLE(0xC3, "DYN_recrutement_reflexion", 0, s_aRecrutementReflexion),
    WG_TABLE(0xC4, "DYN_classification_race_zvm5", 0, s_aClassificationRace),
    WG_TABLE(0xC5, "DYN_classification_stage_zvm5", 0, s_aClassificationStage),
    WG_TABLE(0xC7, "STA_sprint_type", N, s_aSprintType),
    WG_TABLE(0xCE, "STA_program_zvm5", 0, s_aProgram),
    WG_TABLE(0xCF, "STA_program_option_zvm5", 0, s_aProgramOption),
    WG_TABLE(0xD0, "STA_handicap", N, s_aHandicap),
    WG_TABLE(WG_T_UCI_BONUS, "STA_UCI_bonus", D, s_aUCIBonus),
    WG_TABLE(WG_T_JOURNAL_TITLE, "STA_journal_title", D, s_aJournalTitle),
    WG_TABLE(WG_T_INVITATION_STATE, "STA_invitation_state", D, s_aInvitationState),
    WG_TABLE(WG_T_CYCLIST_STATUT, "STA_cyclist_statut", D, s_aCyclistStatut),
    WG_TABLE(WG_T_TEAM_STATE, "STA_team_state", ND, s_aNamed),
    WG_TABLE(WG_T_DIVISION, "STA_division", ND, s_aNamed),
    WG_TABLE(WG_T_EQUIPMENT_TYPE, "STA_type_equipment", ND, s_aEquipmentType),
    WG_TABLE(WG_T_EQUIPMENT_MARQUE, "STA_equipment_marques", ND, s_aNamed),
    WG_TABLE(WG_T_TRANSPORT_CHARGES, "STA_transport_charges", D, s_aTransportCharges),
    WG_TABLE(WG_T_BUDGET, "STA_budget", D, s_aBudget),
    WG_TABLE(WG_T_PROMESSE_COURSE, "DYN_promesse_course", D, s_aPromesseCourse),
    WG_TABLE(WG_T_MONTH, "STA_month", ND, s_aMonth),
    WG_TABLE(WG_T_CLASSIFICATION, "STA_classification", ND, s_aNamed),
    WG_TABLE(WG_T_SPONSOR, "DYN_sponsor", ND, s_aSponsor),
    WG_TABLE(WG_T_SECONDARY_SPONSOR, "DYN_secondary_sponsor", D, s_aSecondarySponsor),
    WG_TABLE(WG_T_MANAGER_APPLICATION, "DYN_manager_application", D, s_aManagerApplication),
    WG_TABLE(WG_T_SECONDARY_SPONSOR_NEGOCIATION, "DYN_secondary_sponsor_negociation", D, s_aSecondarySponsorNegociation),
    WG_TABLE(WG_T_SCOUT_MISSION, "DYN_scout_mission", D, s_aScoutMission),
    WG_TABLE(WG_T_SCOUT_REPORT, "DYN_scout_report", D, s_aScoutReport),
};

// Ten tables with ids up to 0xD8, so here the count and the largest id are far apart. Keys held in
// these tables refer to this list and not to the game list.
const WG_STable s_aLocalTables[] = {
    WG_TABLE(0x17, "SYS_adapter", N, s_aAdapter),
    WG_TABLE(0x32, "SYS_resolution", N, s_aResolution),
    WG_TABLE(0x6E, "SYS_language", N, s_aLanguage),
    WG_TABLE(0x86, "SYS_race_time_factor", N, s_aTimeFactor),
    WG_TABLE(0xB3, "SYS_game_action", 0, s_aAction),
    WG_TABLE(0xB4, "SYS_game_state", N, s_aAction),
    WG_TABLE(0xD3, "GAM_option", 0, s_aOption),
    WG_TABLE(0xD5, "CUS_tour", N, s_aCustomTour),
    WG_TABLE(0xD6, "CUS_tour_stage", N, s_aCustomTourStage),
    WG_TABLE(0xD8, "SYS_multisample", N, s_aMultisample),
};

// The functions below get the lists from here, directly or through one another, so the choice of
// database is made in one place. The list is returned with its length to keep the bound with the
// pointer. It has static storage, so the pointer stays valid and nobody has to free it.
const WG_STable *fn_poTables(WG_EDATABASE _eDatabase, i32x &_riCount)
{
    // Any value other than WG_EDATABASE_Local gets the game list, so a new value of the enum would
    // be given the game tables until it has a branch of its own.
    if (_eDatabase == WG_EDATABASE_Local)
    {
        // The count must come from the same array that is returned. Counting the game list and
        // returning the local one would let callers read past its end.
        _riCount = i32x(sizeof(s_aLocalTables) / sizeof(s_aLocalTables[0]));
        return s_aLocalTables;
    }
    _riCount = i32x(sizeof(s_aGameTables) / sizeof(s_aGameTables[0]));
    return s_aGameTables;
}
} // namespace

// Gives the bound for WG_fn_poGetTable, which returns an entry for 0 up to this number minus one.
// It is not the largest table id.
i32x WG_fn_iGetNumTables(WG_EDATABASE _eDatabase)
{
    i32x iCount = 0;
    fn_poTables(_eDatabase, iCount);
    return iCount;
}

// Access by position, for walking through a whole list. _iIndex is not a table id: DYN_cyclist has
// id 0x11 but stands at index 4 of the game list. Use WG_fn_poFindTable to look up an id.
const WG_STable *WG_fn_poGetTable(WG_EDATABASE _eDatabase, i32x _iIndex)
{
    i32x iCount = 0;
    const WG_STable *poTables = fn_poTables(_eDatabase, iCount);
    // Both ends are tested before the address is formed. For the local list 9 is the last valid
    // index, and -1 or 10 gives null.
    return _iIndex >= 0 && _iIndex < iCount ? &poTables[_iIndex] : nullptr;
}

// Searches the list from the start, because ids have gaps and are not positions. It does not rely
// on the entries being sorted, so a new table can be placed anywhere in its list.
const WG_STable *WG_fn_poFindTable(WG_EDATABASE _eDatabase, i32x _iTableId)
{
    i32x iCount = 0;
    const WG_STable *poTables = fn_poTables(_eDatabase, iCount);
    for (i32x i = 0; i < iCount; i++)
        if (poTables[i].m_iId == _iTableId)
            return &poTables[i];
    // An id that belongs only to the other database also ends here: 0x11 is DYN_cyclist in the
    // game list, but the local list has no such table.
    return nullptr;
}

// Splits a join id into table and column and searches for each in turn. 0x1132 gives table 0x11
// and column 0x32, which is fkIDequipment_selection_time_trial of DYN_cyclist. Column ids repeat
// from table to table, so the table has to be found first.
const WG_SColumn *WG_fn_poFindColumn(WG_EDATABASE _eDatabase, i32x _iJoinId)
{
    // The table id is what lies above the low eight bits. A bare table id such as 0x11 would be
    // read as table 0, column 0x11.
    const WG_STable *poTable = WG_fn_poFindTable(_eDatabase, _iJoinId >> 8);
    // Without this test the loop below would follow a null pointer. The caller gets the same null
    // for an unknown table as for an unknown column.
    if (!poTable)
        return nullptr;
    // Compares m_iId and does not index by it, because the arrays skip ids: in s_aRaceOrder column
    // 0x02 is at position 1, and 0x8901 finds nothing.
    for (i32x c = 0; c < poTable->m_iNumColumns; c++)
        if (poTable->m_poColumns[c].m_iId == (_iJoinId & 0xFF))
            return &poTable->m_poColumns[c];
    return nullptr;
}

// Goes through the whole list and does not just take the last entry, so the result does not depend
// on the order of the tables. For the local database it is 0xD8.
i32x WG_fn_iGetMaxTableId(WG_EDATABASE _eDatabase)
{
    i32x iCount = 0;
    const WG_STable *poTables = fn_poTables(_eDatabase, iCount);
    i32x iMax = 0;
    for (i32x i = 0; i < iCount; i++)
        iMax = std::max(iMax, poTables[i].m_iId);
    return iMax;
}

// Turns the static list into empty tables and has to run before rows are written, since WG_CRow
// looks up its table in the database. It returns false if the database already has tables or if
// DefineTable refuses one. In the second case the tables defined before it are not taken back
// here, so the caller must not go on with that database.
bool WG_fn_bDefineSchema(DBS_CDatabaseData &_roDatabase, WG_EDATABASE _eDatabase)
{
    // This comes before any change, so a database that already has tables is refused and left as
    // it was.
    if (_roDatabase.GetNumTables() != 0)
        return false;
    i32x iCount = 0;
    const WG_STable *poTables = fn_poTables(_eDatabase, iCount);
    _roDatabase.AllocateTables(iCount);
    // Takes the largest table id and not the number of tables: for the local database the line
    // above gets 10 and this one 216, which is 0xD8.
    _roDatabase.SetNumOriginalTables(WG_fn_iGetMaxTableId(_eDatabase));
    std::vector<DBS_SColumnDefinition> oColumns;
    for (i32x t = 0; t < iCount; t++)
    {
        const WG_STable &roTable = poTables[t];
        // Without this the columns of the tables before would still be in the vector, and each
        // table would be defined with all of them in front of its own.
        oColumns.clear();
        // Only name, type and id are handed over. The flags, the table that a key names and the
        // readers stay in the static arrays, where WG_fn_poFindColumn gives access to them.
        for (i32x c = 0; c < roTable.m_iNumColumns; c++)
            oColumns.push_back({roTable.m_poColumns[c].m_szName, roTable.m_poColumns[c].m_eType,
                                roTable.m_poColumns[c].m_iId});
        // Position and id are both passed because they differ: the first game table has position 0
        // and id 0x08. The first refusal ends the loop, so no later table is defined.
        if (!_roDatabase.DefineTable(t, roTable.m_szName, roTable.m_iId, oColumns.data(), i32x(oColumns.size())))
            return false;
    }
    return true;
}

