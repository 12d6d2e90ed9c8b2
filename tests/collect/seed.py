#!/usr/bin/python3
"""Report documents as velqor-diag and the window program post them, for the collector's tests and
benchmark: many reporters behind a few access ISPs, the operator's network, two transit carriers and
three destinations; clean runs, home WiFi loss, an ISP edge router that loses, an evening when one
transit link breaks, routers that only rate-limit their replies, loss at the destination, runs where
nothing answered; one family or both.

    seed.py --day 2026-12-15 --reports 300 [--seed 7] > day.jsonl     one document per line
    seed.py ... --expect                                               the onset table the seeds imply

As a module: documents(...) gives the documents, onset_table(docs, since, until) the table the
collector should show for them (worked out here independently of the collector)."""
import argparse
import datetime
import ipaddress
import json
import random
import statistics
import sys
import uuid

LOSSY = 1.1  # percent; the programs' bar for a lossy hop

CLIENT = "Client side"
HOME = ("Velqor", "64500")
ISPS = [
    ("TRANSITCO-ISP Example Access ISP (AS64496)", "64496", ["203.0.113.1", "203.0.113.5"], "2001:db8:10::1"),
    ("METRONET Example Metro ISP (AS64497)", "64497", ["203.0.113.65", "203.0.113.69"], "2001:db8:20::1"),
    ("HOMEFIBRE Example Fibre ISP (AS64498)", "64498", ["203.0.113.129", "203.0.113.133"], "2001:db8:30::1"),
]
TRANSITS = {
    "CARRIER-X": ("CARRIER-X Example Transit (AS64510)", "64510", ["198.18.0.1", "198.18.0.5"], "2001:db8:110::1"),
    "CARRIER-Y": ("CARRIER-Y Example Transit (AS64511)", "64511", ["198.18.1.1", "198.18.1.5"], "2001:db8:120::1"),
}
TARGETS = [
    ("example.net", "192.0.2.10", "2001:db8:200::10", "DEST-NET Example Destination (AS64520)", "64520", "CARRIER-X"),
    ("video.example", "192.0.2.20", "2001:db8:200::20", "STREAMCO Example Video (AS64521)", "64521", "CARRIER-X"),
    ("games.example", "192.0.2.30", "2001:db8:200::30", "PLAYNET Example Games (AS64522)", "64522", "CARRIER-Y"),
]
LANS = ["192.168.1.1", "192.168.0.1", "10.0.0.1", "192.168.178.1"]
OFFSETS = [0, 60, 120, -300, 330, 540]  # the reporters' clocks, minutes east of UTC
SIDE = {"client": "CLIENT", "isp": "ISP", "home": "VELQOR", "transit": "TRANSIT", "destination": "DESTINATION"}


def hop_path(reporter, target, family):
    """The hops of a reporter's path to a target: (address, owner, asn, side)."""
    isp_name, isp_asn, isp_edges, isp6 = ISPS[reporter["isp"]]
    t_name, t_asn, t_hops, t6 = TRANSITS[target[5]]
    if family == "IPv4":
        path = [(reporter["lan"], CLIENT, None, "client")]
        if reporter["cgnat"]:
            path.append(("100.64.%d.1" % (reporter["n"] % 200), CLIENT, None, "client"))
        path += [(isp_edges[reporter["edge"]], isp_name, isp_asn, "isp"), (isp_edges[1 - reporter["edge"]], isp_name,
                                                                              isp_asn, "isp")]
        path += [("198.51.100.1", HOME[0], HOME[1], "home"), ("198.51.100.2", HOME[0], HOME[1], "home")]
        path += [(t_hops[0], t_name, t_asn, "transit"), (t_hops[1], t_name, t_asn, "transit")]
        path.append((target[1], target[3], target[4], "destination"))
    else:
        path = [("fd00::1", CLIENT, None, "client"), (isp6, isp_name, isp_asn, "isp"),
                ("2001:db8:100::1", HOME[0], HOME[1], "home"), (t6, t_name, t_asn, "transit"),
                (t6[:-1] + "5", t_name, t_asn, "transit"), (target[2], target[3], target[4], "destination")]
    return path


def ms(x):
    return round(x, 3)


def hops_json(path, sent, drop, limiter, silent_hops, rng):
    """Per-hop counts: drop[i] is the share of traffic lost on the way into hop i (it carries on to every
    later hop); limiter[i] the share of its own replies hop i does not send (it does not carry on)."""
    hops = []
    through = 1.0
    base = 0.4
    for i, (address, owner, asn, _) in enumerate(path):
        through *= 1.0 - drop.get(i, 0.0)
        base += rng.uniform(0.5, 9.0)
        if i in silent_hops:
            received = 0
        else:
            answered = through * (1.0 - limiter.get(i, 0.0))
            received = max(0, min(sent, int(round(sent * answered + rng.uniform(-0.4, 0.4)))))
        loss = round((sent - received) * 100.0 / sent, 1)
        h = {"hop": i + 1, "address": address if received else None, "name": None, "owner": owner if received else "",
             "asn": asn if received else None, "sent": sent, "received": received, "loss": loss, "responders": []}
        if received:
            avg = base + rng.uniform(0, 2)
            best = max(0.1, avg - rng.uniform(0.1, 3))
            worst = avg + rng.uniform(0.5, 25)
            h.update(best=ms(best), average=ms(avg), worst=ms(worst), last=ms(rng.uniform(best, worst)),
                     jitter=ms(rng.uniform(0.1, 4)))
            if rng.random() < 0.3:
                h["name"] = "hop%d.%s.example" % (i + 1, (owner.split() or ["lan"])[0].lower())
            if rng.random() < 0.2:
                h["responders"] = [{"address": address, "name": None, "received": received, "best": ms(best),
                                    "average": ms(avg), "worst": ms(worst)}]
        else:
            h.update(best=None, average=None, worst=None, last=None, jitter=None)
        hops.append(h)
    return hops


def onset_of(hops):
    """Where the loss of a run begins, as the collector files it: (state, onset index, clean index)."""
    last = max((i for i, h in enumerate(hops) if h["received"] > 0), default=-1)
    if last < 0:
        return "silent", None, None
    if hops[last]["loss"] < LOSSY:
        return "clean", None, None
    at, clean = last, None
    for i in range(last - 1, -1, -1):
        h = hops[i]
        if h["received"] == 0:
            continue
        if h["loss"] < LOSSY:
            clean = i
            break
        at = i
    return "lossy", at, clean


def texts(hops, path, target, reached):
    """The verdict, quality and advice as the programs word them, from the hops."""
    state, at, _ = onset_of(hops)
    last = max((i for i, h in enumerate(hops) if h["received"] > 0), default=-1)
    if state == "silent":
        detail = "No hop replied to probes — cannot localize."
        return ({"key": "UNKNOWN", "detail": detail, "text": "UNKNOWN — " + detail}, None, "",
                "Re-run the test; if no hop ever answers, ICMP is blocked on this network.")
    end = hops[last]
    grade = "GOOD" if end["loss"] < 1 else ("FAIR" if end["loss"] < 5 else "POOR")
    quality = {"loss": grade, "latency": "GOOD" if end["average"] < 100 else "FAIR", "jitter": "GOOD",
               "overall": {"GOOD": "GOOD — the connection is healthy.", "FAIR": "FAIR — usable, some degradation.",
                           "POOR": "POOR — noticeably degraded; expect slow loading, call drops, and lag."}[grade]}
    lines = []
    for i, h in enumerate(hops):
        if h["received"] and h["loss"] >= LOSSY:
            head = "Hop %d (%s — %s): %.1f%%" % (h["hop"], h["address"], h["owner"], h["loss"])
            if state == "lossy" and i >= at:
                lines.append(head + " loss that continues all the way to the destination. Meaning: this is REAL "
                             "packet loss and this side owns the problem. Effect: degrades the connection "
                             "end-to-end (slowness, retransmits, drops).")
            else:
                lines.append(head + " loss here, but later hops are clean. Meaning: this router is only "
                             "de-prioritizing its own ICMP replies (rate-limiting) — it is NOT dropping your real "
                             "traffic. Effect: none.")
    if state == "clean":
        verdict = {"key": "HEALTHY", "detail": "No significant packet loss or latency problem along the path."}
        advice = ("No action needed — the path is clean. If the customer still reports slowness, the issue is "
                  "likely the device, an app/server, or WiFi coverage, not the line.")
    else:
        side = path[at][3]
        key = SIDE[side]
        if side == "destination" and at == last and reached:
            detail = ("Packet loss appears only at the destination (%.1f%%) with a clean path before it. Often the "
                      "server de-prioritizing ICMP — confirm with a TCP/app test." % end["loss"])
        else:
            detail = "Packet loss on the %s side — %s, beginning at hop %d. End-to-end loss: %.1f%%." % (
                key.lower(), hops[at]["owner"], hops[at]["hop"], end["loss"])
        verdict = {"key": key, "detail": detail}
        advice = {"CLIENT": "Check the customer's premises first: re-test on a WIRED (LAN cable) connection.",
                  "ISP": "Escalate to the upstream ISP with this report — include the hop where the loss begins "
                         "and the end-to-end loss figure.",
                  "VELQOR": "The problem is inside the Velqor network — check the identified hop's interface "
                            "counters, utilization, and links on our side, then re-test.",
                  "TRANSIT": "The problem is in a transit network between the ISP and the destination — escalate "
                             "to the upstream with this report; rerouting may be needed.",
                  "DESTINATION": "The problem is at the destination's side. Verify with a TCP/app-level test."}[key]
    verdict["text"] = verdict["key"] + " — " + verdict["detail"]
    return verdict, quality, "\n\n".join(lines), advice


def family_run(rng, reporter, target, family, start, scenario):
    path = hop_path(reporter, target, family)
    seconds = rng.choice([60, 90, 120, 300])
    drop, limiter, silent_hops = {}, {}, set()
    # Routers that answer ICMP slowly show loss that later hops do not: the page must not count it.
    if rng.random() < 0.25:
        limiter[rng.randrange(1, len(path) - 1)] = rng.uniform(0.05, 0.4)
    if rng.random() < 0.15:
        silent_hops.add(rng.randrange(1, len(path) - 1))
    kind = scenario
    index = {"wifi": 0, "isp-edge": 1 + (1 if family == "IPv4" and reporter["cgnat"] else 0)}.get(kind)
    if kind == "wifi":
        drop[0] = rng.uniform(0.04, 0.2)
    elif kind == "isp-edge":
        drop[index] = rng.uniform(0.05, 0.25)
    elif kind == "transit":
        # The link inside the carrier: its second router is where the loss begins.
        second = [i for i, p in enumerate(path) if p[3] == "transit"][1]
        drop[second] = rng.uniform(0.12, 0.35)
        limiter.pop(second, None)
    elif kind == "destination":
        limiter[len(path) - 1] = rng.uniform(0.05, 0.2)
    elif kind == "silent":
        silent_hops = set(range(len(path)))
    for i in drop:
        silent_hops.discard(i)
    silent_hops.discard(len(path) - 1)
    if kind == "silent":
        silent_hops = set(range(len(path)))
    hops = hops_json(path, seconds, drop, limiter, silent_hops, rng)
    reached = hops[-1]["received"] > 0
    verdict, quality, explanation, advice = texts(hops, path, target[0], reached)
    probed = target[1] if family == "IPv4" else target[2]
    return {
        "target": target[0],
        "addresses": [probed],
        "start": start,
        "duration": "%dm%ds" % (seconds // 60, seconds % 60) if seconds >= 60 else "%ds" % seconds,
        "durationSeconds": seconds + round(rng.uniform(0.1, 1.5), 3),
        "reached": reached,
        "address": probed,
        "family": family,
        "shortQuotes": 0,
        "hops": hops,
        "verdict": verdict,
        "quality": quality,
        "lossExplanation": explanation,
        "recommendation": advice,
    }


def local_start(t, offset_minutes):
    zone = datetime.timezone(datetime.timedelta(minutes=offset_minutes))
    return datetime.datetime.fromtimestamp(t, zone).isoformat(timespec="seconds")


def reporters(rng, count):
    out = []
    for n in range(count):
        out.append({"n": n, "name": "customer-%04d" % n, "isp": n % len(ISPS), "edge": (n // 3) % 2,
                    "lan": LANS[n % len(LANS)], "cgnat": n % 4 == 0, "offset": OFFSETS[n % len(OFFSETS)],
                    "wifi": n % 11 == 5, "both": n % 5 == 0, "program": "velqor-diag" if n % 2 else
                    "velqor-diagnostic-tool"})
    return out


def documents(day, count, seed=7, reporter_count=None):
    """`count` documents over the UTC day starting at `day` (seconds since 1970)."""
    rng = random.Random(seed)
    people = reporters(rng, reporter_count or max(10, count // 3))
    bad_edge = (1, 0)  # METRONET's first edge router loses all day for its customers behind it
    docs = []
    for _ in range(count):
        who = rng.choice(people)
        target = rng.choice(TARGETS)
        t = day + rng.randrange(0, 86400)
        hour = (t - day) // 3600
        if rng.random() < 0.04:
            scenario = "silent"
        elif who["wifi"] and rng.random() < 0.7:
            scenario = "wifi"
        elif target[5] == "CARRIER-X" and 18 <= hour < 22 and rng.random() < 0.85:
            scenario = "transit"
        elif (who["isp"], who["edge"]) == bad_edge and rng.random() < 0.6:
            scenario = "isp-edge"
        elif rng.random() < 0.05:
            scenario = "destination"
        else:
            scenario = "clean"
        start = local_start(t, who["offset"])
        doc = {"id": str(uuid.UUID(int=rng.getrandbits(128), version=4)), "program": who["program"],
               "version": "1.7.3", "reporter": who["name"], "target": target[0]}
        if who["both"]:
            v4 = family_run(rng, who, target, "IPv4", start, scenario)
            v6 = None if rng.random() < 0.2 else family_run(rng, who, target, "IPv6", start, scenario)
            seconds = v4["durationSeconds"] + (v6["durationSeconds"] if v6 else 0)
            key = ("IPV6_NOT_MEASURED" if not v6 else
                   "BOTH_CLEAN" if v4["verdict"]["key"] == v6["verdict"]["key"] == "HEALTHY" else
                   "SAME_NETWORK" if v6["verdict"]["key"] == v4["verdict"]["key"] else "DIFFERENT_PLACES")
            doc.update(start=start, duration="%dm%ds" % (seconds // 60, seconds % 60), durationSeconds=seconds,
                       ipv4=v4, ipv6=v6, comparison={
                           "key": key,
                           "text": "%s — IPv4: %s; IPv6: %s." % (key, v4["verdict"]["key"],
                                                                v6["verdict"]["key"] if v6 else "not measured"),
                           "advice": "", "medianDifference": None, "worstDifference": None, "parting": None})
        else:
            doc.update(family_run(rng, who, target, "IPv4", start, scenario))
        docs.append(doc)
    return docs


def private(address):
    """An address inside a customer's premises, as the collector judges it (RFC 1918, link-local,
    IPv6 link-local and unique-local); carrier-grade NAT's 100.64.0.0/10 is shared."""
    if not address:
        return False
    a = ipaddress.ip_address(address)
    if a.version == 6:
        return a in ipaddress.ip_network("fe80::/10") or a in ipaddress.ip_network("fc00::/7")
    return any(a in ipaddress.ip_network(n) for n in ("10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16",
                                                       "169.254.0.0/16"))


def source_address(reporter):
    """The loopback address the tests post a reporter's documents from: the customers of one access ISP
    come from a few /24s of its own (127.10-12.0-3.0/24), as they would from its address pools."""
    n = int(reporter.rsplit("-", 1)[1]) if reporter.startswith("customer-") else sum(reporter.encode())
    return "127.%d.%d.%d" % (10 + n % len(ISPS), n // len(ISPS) % 4, 1 + n % 250)


def source_network(reporter):
    return source_address(reporter).rsplit(".", 1)[0] + ".0/24"


def family_runs(doc):
    if "comparison" in doc:
        return [r for r in (doc["ipv4"], doc["ipv6"]) if r is not None]
    return [doc]


def start_utc(start):
    return int(datetime.datetime.fromisoformat(start).timestamp())


def onset_table(docs, since, until):
    """The rows the collector's "where loss begins" should show for these documents in [since, until), when
    each reporter posts with a token of its own from its source_address."""
    groups = {}
    for doc in docs:
        for run in family_runs(doc):
            t = start_utc(run["start"])
            if not since <= t < until:
                continue
            state, at, clean = onset_of(run["hops"])
            if state != "lossy":
                continue
            hop = run["hops"][at]
            network = "AS" + hop["asn"] if hop["asn"] else hop["owner"]
            link_from = run["hops"][clean]["address"] or "" if clean is not None else ""
            # A private address names no shared thing: before the onset it is just the customer's LAN;
            # at the onset the loss is inside the customer's own network, and all such places of a
            # network make one row.
            own = private(hop["address"])
            link_from = "" if own else ("LAN" if private(link_from) else link_from)
            key = (network, link_from, "" if own else hop["address"] or "", own)
            g = groups.setdefault(key, {"reporters": set(), "networks": set(), "losses": [], "times": [],
                                        "verdicts": set()})
            g["reporters"].add(doc["reporter"])
            g["networks"].add(source_network(doc["reporter"]))
            g["losses"].append(round(hop["loss"] * 10))  # the programs write loss with one decimal
            g["times"].append(t)
            g["verdicts"].add(run["verdict"]["key"])
    rows = []
    for (network, link_from, link_to, own), g in groups.items():
        rows.append({"network": network, "from": link_from, "to": link_to, "own": own,
                     "reporters": len(g["reporters"]), "networks": len(g["networks"]),
                     "runs": len(g["losses"]), "median": statistics.median(g["losses"]) / 10, "first": min(g["times"]),
                     "last": max(g["times"]), "verdicts": sorted(g["verdicts"])})
    rows.sort(key=lambda r: (-r["reporters"], -r["runs"], -r["last"], r["network"], r["own"], r["from"], r["to"]))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--day", default="2026-12-15", help="the UTC day the runs start on")
    ap.add_argument("--reports", type=int, default=300)
    ap.add_argument("--reporters", type=int, default=0, help="default: a third of the reports")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--expect", action="store_true", help="print the onset table instead of the documents")
    a = ap.parse_args()
    day = int(datetime.datetime.fromisoformat(a.day).replace(tzinfo=datetime.timezone.utc).timestamp())
    docs = documents(day, a.reports, a.seed, a.reporters or None)
    if a.expect:
        for r in onset_table(docs, day, day + 86400):
            print(json.dumps(r))
        return
    out = sys.stdout
    for d in docs:
        out.write(json.dumps(d, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
