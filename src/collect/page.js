// The page's two charts, drawn as SVG from /v1/hourly: runs per hour (clean, lossy, no reply), and the
// lossy runs per hour of the networks most reporters lose packets in. A file of its own because the
// page's Content-Security-Policy runs no inline script; labels go in as text, never as markup.
'use strict';

(function () {
  const charts = document.getElementById('charts');
  if (!charts) return;
  const since = Number(charts.dataset.since);
  const until = Number(charts.dataset.until);
  const svgNS = 'http://www.w3.org/2000/svg';
  const width = 960, height = 240, left = 48, right = 200, top = 12, bottom = 36;
  const hour = 3600;

  function el(name, attrs, parent) {
    const e = document.createElementNS(svgNS, name);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    parent.appendChild(e);
    return e;
  }
  function label(parent, x, y, s, anchor) {
    const t = el('text', {x: x, y: y, 'text-anchor': anchor || 'start'}, parent);
    t.textContent = s;
    return t;
  }
  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // Every hour of the window, so an hour without runs shows as a gap.
  const first = Math.floor(since / hour) * hour;
  const hours = [];
  for (let h = first; h < until; h += hour) hours.push(h);
  const plotW = width - left - right, plotH = height - top - bottom;
  const step = plotW / Math.max(hours.length, 1);
  const xOf = (h) => left + ((h - first) / hour) * step;

  function frame(svg, max) {
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    svg.setAttribute('width', width);
    svg.setAttribute('height', height);
    el('line', {x1: left, y1: top + plotH, x2: left + plotW, y2: top + plotH, stroke: '#888'}, svg);
    label(svg, left - 6, top + 10, String(max), 'end');
    label(svg, left - 6, top + plotH, '0', 'end');
    // Hours under the axis; where a day begins (and at the first hour) its date under the hour.
    const every = Math.max(1, Math.ceil(hours.length / 12));
    hours.forEach((h, i) => {
      if (i % every) return;
      const d = new Date(h * 1000);
      label(svg, xOf(h), top + plotH + 15, two(d.getUTCHours()) + ':00', 'start');
      if (i === 0 || d.getUTCHours() < every) {
        label(svg, xOf(h), top + plotH + 29, d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' +
              two(d.getUTCDate()), 'start');
      }
    });
  }

  function legend(svg, items) {
    items.forEach((item, i) => {
      const y = top + 10 + i * 18;
      el('rect', {x: width - right + 12, y: y - 9, width: 10, height: 10, fill: item.colour}, svg);
      label(svg, width - right + 28, y, item.name);
    });
  }

  function drawRuns(svg, data) {
    const byHour = new Map(data.hours.map((h) => [Date.parse(h.hour) / 1000, h]));
    const kinds = [
      {key: 'clean', name: 'clean', colour: '#4a9a5b'},
      {key: 'lossy', name: 'lossy', colour: '#c8553d'},
      {key: 'silent', name: 'no reply', colour: '#9aa0a6'},
    ];
    let max = 1;
    byHour.forEach((h) => { max = Math.max(max, h.clean + h.lossy + h.silent); });
    frame(svg, max);
    hours.forEach((h) => {
      const counts = byHour.get(h);
      if (!counts) return;
      let y = top + plotH;
      kinds.forEach((k) => {
        const n = counts[k.key];
        if (!n) return;
        const bar = (n / max) * plotH;
        y -= bar;
        const r = el('rect', {x: xOf(h) + 1, y: y, width: Math.max(step - 2, 1), height: bar, fill: k.colour}, svg);
        el('title', {}, r).textContent = n + ' ' + k.name;
      });
    });
    legend(svg, kinds);
  }

  function drawNetworks(svg, data) {
    const colours = ['#c8553d', '#2e6fae', '#8e5ea2', '#d19a1a', '#3b8b8b'];
    let max = 1;
    data.networks.forEach((n) => n.hours.forEach((h) => { max = Math.max(max, h.lossy); }));
    frame(svg, max);
    data.networks.forEach((n, i) => {
      const counts = new Map(n.hours.map((h) => [Date.parse(h.hour) / 1000, h.lossy]));
      const points = hours.map((h) => (xOf(h) + step / 2) + ',' + (top + plotH - ((counts.get(h) || 0) / max) * plotH));
      el('polyline', {points: points.join(' '), fill: 'none', stroke: colours[i % colours.length], 'stroke-width': 2}, svg);
    });
    legend(svg, data.networks.map((n, i) => ({
      name: n.network + ' (' + n.reporters + ')', colour: colours[i % colours.length],
    })));
    if (!data.networks.length) label(svg, left + 10, top + 20, 'No lossy runs in this window.');
  }

  fetch('/v1/hourly?since=' + since + '&until=' + until, {credentials: 'same-origin'})
    .then((r) => (r.ok ? r.json() : Promise.reject(new Error('status ' + r.status))))
    .then((data) => {
      drawRuns(document.getElementById('chart-runs'), data);
      drawNetworks(document.getElementById('chart-networks'), data);
      charts.dataset.drawn = 'yes';
    })
    .catch((e) => {
      const p = document.createElement('p');
      p.className = 'problem';
      p.textContent = 'The charts could not be loaded (' + e.message + ').';
      charts.appendChild(p);
    });
})();
