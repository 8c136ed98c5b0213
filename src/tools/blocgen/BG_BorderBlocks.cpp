// The six border blocks files, one per environment kind, naming the models of the generated
// border and audience banks. Between them they use every placement, constraint and value word
// of the format, so the sample world exercises the whole reader.
#include "tools/blocgen/BG_BorderBlocks.h"
#include "stagebuilder/StageConstant.h"
#include "tools/blocgen/BG_Blocs.h"
#include <string>

namespace
{
// Writes one line, indented two tabs: size and 1.2 give <size>1.2</size>. The value goes in as it
// stands, with no XML escaping, so callers must pass text free of & and <. There is no way to give
// an attribute, which is why the space tags with a policy are written out by hand further down.
std::string fn_oTag(const char *_szTag, const std::string &_roValue)
{
    return std::string("\t\t<") + _szTag + ">" + _roValue + "</" + _szTag + ">\n";
}

// Row weights from the road edge outwards, as the tags of an object.
std::string fn_oRows(const char *_szEdge, const char *_szRow0, const char *_szRow1, const char *_szRow2, const char *_szRow3)
{
    // The five weights travel as text, and their order is the meaning: the edge first, then rows 0
    // to 3. The fans pass 2, 1, 1, 0, 0, which weighs the edge twice as much as rows 0 and 1 and
    // gives rows 2 and 3 nothing.
    return fn_oTag("affinity_rang_bord", _szEdge) + fn_oTag("affinity_rang_0", _szRow0) + fn_oTag("affinity_rang_1", _szRow1) +
           fn_oTag("affinity_rang_2", _szRow2) + fn_oTag("affinity_rang_3", _szRow3);
}

// _roTags must be whole lines as fn_oTag makes them, since it is pasted between the name and the
// closing tag unchecked. _szName must not be null, for a string is built from it; _szInherit may
// be.
std::string fn_oObject(const char *_szName, const char *_szInherit, const std::string &_roTags)
{
    std::string o = "\t<object";
    // A null parent leaves the attribute out altogether instead of writing an empty one.
    if (_szInherit)
        o += std::string(" inherit=\"") + _szInherit + "\"";
    return o + ">\n" + fn_oTag("name", _szName) + _roTags + "\t</object>\n";
}

bool fn_bIsCity(i32x _iKind)
{
    // Kinds 3, 4 and 5 count as cities. Kind 5 is also in the field road test below, so the two
    // groups overlap.
    return _iKind >= 3;
}
} // namespace

// The kind changes three things only: the barrier's street frequency, the traffic light, and the
// trio of stands, hedges and cliff posts. Kind 0 gets the trio, 1 and 2 get neither extra, 3 and 4
// get the light, and 5 gets both. The kind is not range checked here: a 7 would pass as a city
// without the trio.
std::string BG_fn_oBorderBlocksXml(i32x _iKind)
{
    const std::string oKit = BG_g_szKit;
    // The declared encoding covers all that is appended later, so any accented letter added to a
    // tag must be a single ISO-8859-1 byte, not UTF-8.
    std::string o = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<border_blocks>\n";

    // Barriers: continuous runs with begin and end pieces, in every environment.
    o += "\t<generic_object name=\"barrier\">\n" + fn_oTag("size", "1.2") + fn_oTag("priority", "2") +
         fn_oTag("frequency_street", _iKind == 0 ? "0.4" : "0.8") + fn_oTag("placement", "continuous") +
         fn_oTag("length", "3.5") + fn_oTag("distance", "20") + "\t\t<space policy=\"extend\">0.5</space>\n" +
         fn_oTag("small_gap_policy", "remove") + fn_oTag("small_gap_threshold", "2") + fn_oTag("intersection", "body") +
         fn_oTag("pivot_position", "center") + fn_oTag("placement_method", "deform") + fn_oTag("skin_alternance", "altern") +
         fn_oTag("incrustation", "0.1") + fn_oTag("group", "barriers") + fn_oRows("1", "0", "0", "0", "0") +
         "\t</generic_object>\n";
    // The generic barrier names no model, so each object that inherits from it brings its own.
    // Several constraints are written as repeated tags, not as one joined value.
    o += fn_oObject("barrier_logo", "barrier",
                    fn_oTag("model_name", "barrier_Logo") + fn_oTag("begin_object", "barrier_Board") +
                        fn_oTag("end_object", "barrier_Panel") + fn_oTag("offset", "half_space") +
                        fn_oTag("constraint", "straight_road") + fn_oTag("constraint", "real_section_length"));
    // This one gives small_gap_policy again, as extend, where the generic barrier says remove.
    o += fn_oObject("barrier_banner", "barrier",
                    fn_oTag("model_name", "barrier_Banner") + fn_oTag("small_gap_policy", "extend") +
                        fn_oTag("offset", "center") + fn_oTag("constraint", "no_intern_turn") +
                        fn_oTag("skins_per_city", "max") + fn_oTag("skins_per_street", "max"));

    // Spectators: one species bank, fuller in good weather.
    o += fn_oObject("fans", nullptr,
                    fn_oTag("model_name", "spectator_") + fn_oTag("size", "0.8") + fn_oTag("priority", "5") +
                        fn_oTag("frequency_street", "1") + fn_oTag("placement", "audience") + fn_oTag("density", "0.3") +
                        fn_oTag("distance", "2") + fn_oTag("offset", "random") + fn_oTag("skin_alternance", "random") +
                        fn_oTag("intersection", "pivot") + fn_oTag("constraint", "weather_good") +
                        fn_oRows("2", "1", "1", "0", "0"));
    // The same model name as the fans, told apart by the weather constraint. The rain crowd has a
    // third of the density (0.1 against 0.3), half the street frequency and twice the distance,
    // and weight at the road edge alone.
    o += fn_oObject("fans_rain", nullptr,
                    fn_oTag("model_name", "spectator_") + fn_oTag("size", "0.8") + fn_oTag("priority", "5") +
                        fn_oTag("frequency_street", "0.5") + fn_oTag("placement", "audience") + fn_oTag("density", "0.1") +
                        fn_oTag("distance", "4") + fn_oTag("skins_per_street", "2") + fn_oTag("constraint", "weather_bad") +
                        fn_oRows("1", "0", "0", "0", "0"));

    // Turn signs, on the outside of hard turns.
    const char *const a2_szTurn[2] = {"sign_hard_turn_left", "sign_hard_turn_right"};
    // Each string serves as both the object's name and its placement word, so renaming a sign here
    // also changes where it is placed.
    for (const char *szTurn : a2_szTurn)
        o += fn_oObject(szTurn, nullptr,
                        fn_oTag("model_name", "barrier_Panel") + fn_oTag("size", "0.6") + fn_oTag("priority", "1") +
                            fn_oTag("frequency_street", "1") + fn_oTag("placement", szTurn) + fn_oTag("length", "1") +
                            fn_oTag("offset", "1.5") + fn_oTag("placement_method", "transform") +
                            fn_oTag("pivot_position", "extremity") + fn_oTag("constraint", "hard_turn") +
                            fn_oTag("constraint", "extern_turn") + fn_oTag("slope_max", "12"));

    // Intersection furniture; the kit-only sign is for this world's own kit.
    o += fn_oObject("sign_stop", nullptr,
                    fn_oTag("model_name", "barrier_Panel") + fn_oTag("size", "0.5") + fn_oTag("priority", "3") +
                        fn_oTag("frequency_street", "1") + fn_oTag("placement", "sign_stop") + fn_oTag("border_offset", "1") +
                        fn_oTag("group", "priority_signs") + fn_oTag("exclusive_kit", oKit) + fn_oTag("exclusive_kit", "Alps"));
    // Shares its group and its priority of 3 with sign_stop, but carries no exclusive_kit, so it
    // is not tied to particular kits.
    o += fn_oObject("sign_priority", nullptr,
                    fn_oTag("model_name", "barrier_Panel") + fn_oTag("size", "0.5") + fn_oTag("priority", "3") +
                        fn_oTag("frequency_street", "1") + fn_oTag("placement", "sign_priority") +
                        fn_oTag("border_offset", "1") + fn_oTag("group", "priority_signs") +
                        fn_oTag("constraint", "allow_on_intersection"));
    // The only object here with intersection set to none.
    o += fn_oObject("sign_plot", nullptr,
                    fn_oTag("model_name", "barrier_Board") + fn_oTag("size", "0.4") + fn_oTag("priority", "4") +
                        fn_oTag("frequency_street", "0.7") + fn_oTag("placement", "sign_plot") +
                        fn_oTag("intersection", "none") + fn_oTag("constraint", "on_way"));
    // Has the generic barrier's length of 3.5 but inherits nothing from it, so a change to that
    // length has to be made in both places.
    o += fn_oObject("crossing_barrier", nullptr,
                    fn_oTag("model_name", "barrier_Banner") + fn_oTag("size", "1") + fn_oTag("priority", "6") +
                        fn_oTag("frequency_street", "1") + fn_oTag("placement", "intersection_barrier") +
                        fn_oTag("length", "3.5") + fn_oTag("border_offset", "2") + fn_oTag("constraint", "allow_on_intersection"));

    // The light carries a frequency_city beside its frequency_street; no other object in the file
    // has one.
    if (fn_bIsCity(_iKind))
        o += fn_oObject("traffic_light", nullptr,
                        fn_oTag("model_name", "barrier_Board") + fn_oTag("size", "0.5") + fn_oTag("priority", "3") +
                            fn_oTag("frequency_street", "1") + fn_oTag("placement", "traffic_light") +
                            fn_oTag("frequency_city", "0.5") + fn_oTag("border_offset", "0.5"));

    // Along field roads: stands of spectators, hedges, and posts at cliff edges.
    if (_iKind == 0 || _iKind == 5)
    {
        // The model name is spectators_, with an s, and differs from the spectator_ of the fans.
        // The weights are zero at the edge and in rows 0 and 1, which leaves the stands to the two
        // outer rows.
        o += fn_oObject("stands", nullptr,
                        fn_oTag("model_name", "spectators_") + fn_oTag("size", "20") + fn_oTag("priority", "7") +
                            fn_oTag("frequency_street", "0.3") + fn_oTag("placement", "chaotic") + fn_oTag("distance", "60") +
                            fn_oTag("density", "0.01") + fn_oTag("offset", "half_distance") + fn_oTag("space", "10") +
                            fn_oTag("constraint", "field_only") + fn_oTag("constraint", "outside_road") +
                            fn_oRows("0", "0", "0", "1", "1"));
        // Only the outermost row has weight, and the slope must lie between 0 and 25.
        o += fn_oObject("hedges", nullptr,
                        fn_oTag("model_name", "trees_") + fn_oTag("size", "6") + fn_oTag("priority", "8") +
                            fn_oTag("frequency_street", "0.6") + fn_oTag("placement", "chaotic") + fn_oTag("distance", "30") +
                            fn_oTag("density", "0.05") + fn_oTag("noise_strength", "2") + fn_oTag("border_offset", "4") +
                            fn_oTag("slope_min", "0") + fn_oTag("slope_max", "25") + fn_oTag("constraint", "mountain_only") +
                            "\t\t<space policy=\"none\">3</space>\n" + fn_oRows("0", "0", "0", "0", "1"));
        // The reverse of the hedges: all the weight is at the road edge. Length and size are both
        // 0.3, with a distance of 8 between posts.
        o += fn_oObject("cliff_posts", nullptr,
                        fn_oTag("model_name", "barrier_Board") + fn_oTag("size", "0.3") + fn_oTag("priority", "2") +
                            fn_oTag("frequency_street", "1") + fn_oTag("placement", "uniform") + fn_oTag("distance", "8") +
                            fn_oTag("length", "0.3") + fn_oTag("small_gap_policy", "do_nothing") +
                            fn_oTag("constraint", "cliff_edge") + fn_oTag("constraint", "one_side") +
                            fn_oRows("1", "0", "0", "0", "0"));
    }
    // Closes the root element opened with the XML header, so every call returns a complete
    // document.
    return o + "</border_blocks>\n";
}

// Only appends: entries already in the vector stay as they are, and paths are not checked for
// duplicates.
void BG_fn_vAddBorderBlocksFiles(std::vector<BG_SFile> &_rvecFiles)
{
    // k picks both the file name and the environment kind, so the order of the name table must
    // follow the kinds 0 to 5.
    for (i32x k = 0; k < 6; k++)
        _rvecFiles.push_back({std::string("Blocs/Borders/") + CStageConstant::m_a6_szBorderTemplateFile[k], BG_fn_oBorderBlocksXml(k)});
}
