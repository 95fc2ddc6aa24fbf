/*
 * Builds a nodelist whose first line states the CRC of the lines after it, so the body is made and
 * summed first and the header put before it last.
 */
#include "helpers/tiny_list.h"

#include <cstdio>
#include <vector>

#include "base/crc16.h"
#include "helpers/scratch.h"
#include "nodelist/list_crc.h"

namespace zelta::testing {

std::string TinyList(const std::string& date, int day_number, const std::string& body_note) {
  std::vector<std::string> body = {";S A made-up list" + body_note,
                                   "Zone,1,Zone_One,Town,Coordinator,1-555-555-0100,9600",
                                   "Region,13,Region_13,Town,Coordinator,1-555-555-0130,9600",
                                   ",130,Indep,Town,Sysop,1-555-555-0131,9600"};
  Crc16 crc;
  // The sum takes in each body line's CR LF, but neither the header nor the closing 0x1A.
  crc.Add(CrLf(body));
  char day[8];
  std::snprintf(day, sizeof day, "%03d", day_number);
  return CrLf({";A Tiny list for Friday, " + date + " -- Day number " + day + " : " +
               FiveDigits(crc.value())}) +
         CrLf(body) + "\x1A";
}

}  // namespace zelta::testing
