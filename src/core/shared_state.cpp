/*
 * Puts the process-wide variables back to their start values and builds paths under the program
 * folder held in adr. A reset empties adr too, so adrPath("x") gives "/x" until adr is set again.
 */
#include "core/shared_state.h"

namespace kk {

void resetSharedState()
{
    adr.clear();
    dir_spis.clear();
    avtozagr.clear();
    ip_serv.clear();
    port_serv.clear();
    port_HTTP.clear();
    login_HTTP.clear();
    pas_HTTP.clear();
    shema.fill(QString());
    zvon.fill(QString());
    zakonch1.clear();
    zakonch2.clear();
    zakonch3.clear();
    zakonch4.clear();
    shem_num = 0;
    start_prog = 0;
    star_status = 0;
    stop_obnov_spis = 0;
    nul_ur = 0;
    mus_pl2_kol = 0;
    mus_pl2_num = 0;
    mus_peremen = 0;
    combo_vibor = 0;
    dat_vibor = 0;
    Switch = 0;
    klass = 0;
    max_ur = 0;
    IsMenuOpen = false;
}

QString adrPath(const QString &suffix)
{
    if (suffix.isEmpty())
        return adr;
    // One slash joins the two: with adr "/opt/kk", both "a.txt" and "/a.txt" give "/opt/kk/a.txt".
    return suffix.startsWith(QLatin1Char('/')) ? adr + suffix : adr + QLatin1Char('/') + suffix;
}

} // namespace kk
