// A window that records what the commands and the display tick do to it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/view.h"

// The keys under which fakeView keeps whether each control is enabled.
enum class control { startStop, host, update, assess };

struct fakeView : uiView {
  std::string status, verdict, caption = "Start", host;
  // Until the first showControls call only the host field is enabled.
  std::map<control, bool> enabled{
      {control::startStop, false}, {control::host, true}, {control::update, false}, {control::assess, false}};
  std::vector<std::string> statusLog;
  std::vector<std::vector<rowData>> grids;  // each drawing's hop rows, every family's in order
  std::vector<gridSection> lastGrid;
  std::vector<std::string> assessments;
  int focus = 0, resets = 0, stopEnables = 0;

  void setStatus(const std::string& t) override {
    status = t;
    statusLog.push_back(t);
  }
  void setVerdict(const std::string& t) override { verdict = t; }
  void showControls(const windowControls& c) override {
    // Counts changes into an enabled Stop, not calls: two calls in a row with Stop enabled add
    // one. It compares with the previous caption and state, so it must run before the assignments
    // below.
    if (c.startEnabled && c.startCaption == "Stop" && !(enabled[control::startStop] && caption == "Stop"))
      stopEnables++;
    caption = c.startCaption;
    enabled[control::startStop] = c.startEnabled;
    enabled[control::host] = c.hostEnabled;
    enabled[control::update] = c.updateEnabled;
    enabled[control::assess] = c.assessEnabled;
  }
  void focusHost() override { focus++; }
  std::string hostText() override { return host; }
  void renderGrid(const std::vector<gridSection>& grid) override {
    lastGrid = grid;
    std::vector<rowData> rows;
    // Joins the sections' rows into one list per drawing, which loses the section boundaries;
    // lastGrid keeps them for the latest drawing.
    for (const auto& s : grid) rows.insert(rows.end(), s.rows.begin(), s.rows.end());
    grids.push_back(std::move(rows));
  }
  void resetGrid() override { resets++; }
  void showAssessment(const std::string& t) override { assessments.push_back(t); }
};
