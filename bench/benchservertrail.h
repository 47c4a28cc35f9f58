#pragma once

#include "benchlibpq.h"

#include <string>

namespace kds::bench {

// The audit trail on the server: what ours recorded, written again by the baseline as a
// writer that knows its changes records them, one event row and one insert of every cell.
class ServerTrail {
public:
    explicit ServerTrail(PgConnection& pg) : m_pg(pg) {}

    // The newest event, "0" while the server has no trail tables yet.
    std::string lastEvent()
    {
        if (!ready())
            return "0";
        return PQgetvalue(m_pg.exec("SELECT coalesce(max(id), 0) FROM figure_events").get(), 0, 0);
    }
    // The cells events of `command` after `afterEvent` recorded, as one JSON array.
    std::string since(const std::string& command, const std::string& afterEvent)
    {
        if (!ready())
            return "[]";
        return PQgetvalue(m_pg.run("trail", {command, afterEvent}).get(), 0, 0);
    }
    void write(const std::string& command, const std::string& cells)
    {
        if (cells == "[]")
            return;
        PgResult event = m_pg.run("event", {command});
        m_pg.run("changes", {PQgetvalue(event.get(), 0, 0), cells});
    }

private:
    // The program makes the trail tables at its first write: statements on them are prepared
    // once they are there.
    bool ready()
    {
        if (m_prepared)
            return true;
        const PgResult there =
            m_pg.exec("SELECT to_regclass('figure_changes') IS NOT NULL AND "
                      "to_regclass('figure_events') IS NOT NULL");
        if (std::string(PQgetvalue(there.get(), 0, 0)) != "t")
            return false;
        m_pg.prepare("trail", R"(SELECT coalesce(json_agg(json_build_array(c.hospital, c.year,
            c."table", c."column", c."row", c.old, c.new)), '[]') FROM figure_changes c JOIN
            figure_events e ON e.id = c.event WHERE e.command = $1 AND e.id > $2::bigint)");
        m_pg.prepare("event", "INSERT INTO figure_events (at, os_user, program, command, detail, "
                              "figures) VALUES (to_char(now() AT TIME ZONE 'UTC', "
                              "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 'bench', 'kdsbench', $1, "
                              "'', 'data') RETURNING id");
        m_pg.prepare("changes", R"(INSERT INTO figure_changes (event, hospital, year, "table",
            "column", "row", old, new) SELECT $1, (v ->> 0)::bigint, (v ->> 1)::bigint,
            (v ->> 2)::bigint, (v ->> 3)::bigint, (v ->> 4)::bigint,
            (v ->> 5)::double precision, (v ->> 6)::double precision
            FROM json_array_elements($2::json) v)");
        m_prepared = true;
        return true;
    }

    PgConnection& m_pg;
    bool m_prepared = false;
};

} // namespace kds::bench
