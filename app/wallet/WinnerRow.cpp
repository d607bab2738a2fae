/*
 * Fills one list row with an invented winner: a random name, a partly masked number and a random
 * amount. The constructor copies the built-in tables into the row's own lists, awake rebinds the
 * label pointers, and start draws the texts and writes them to the labels. The draws are bounded
 * by the count constants, not by the list sizes, so constants, tables and lists have to agree.
 * Rows draw without regard to each other, so two of them can show the same name.
 */
#include "app/wallet/WinnerRow.h"

#include "app/core/OwnParts.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Widgets.h"

#include <iterator>

namespace {

// Our own list: given names from many places, with some family names among
// them, each one capitalised word of 2 to 11 letters, none twice.
const char* const kNames[WinnerRow::kUserNames] = {
    "Aaron", "Abigail", "Adrian", "Ballou", "Aarav", "Aditi", "Aditya", "Agnes",
    "Ahmed", "Aisha", "Ajay", "Akash", "Alan", "Albert", "Alec", "Alice",
    "Alina", "Alisha", "Alok", "Aman", "Amara", "Amber", "Amelia", "Amir",
    "Amit", "Amrita", "Anand", "Ananya", "Anders", "Andrea", "Andrew", "Angela",
    "Anika", "Anil", "Anita", "Anjali", "Ankit", "Anna", "Anne", "Anoop",
    "Anton", "Anu", "Anwar", "Arjun", "Arnav", "Arthur", "Arun", "Asha",
    "Ashok", "Ava", "Ayaan", "Ayesha", "Babu", "Balaji", "Barbara", "Barnes",
    "Basil", "Beatrice", "Bela", "Ben", "Benson", "Bhanu", "Bharat", "Bianca",
    "Bindu", "Blake", "Bobby", "Bose", "Brian", "Bridget", "Bruno", "Caleb",
    "Camila", "Carl", "Carmen", "Carter", "Cecil", "Chandra", "Charles", "Charu",
    "Chetan", "Chitra", "Chloe", "Clara", "Claude", "Colin", "Connor", "Cyril",
    "Daisy", "Daksh", "Daniel", "Darius", "Darsh", "David", "Dawson", "Deepa",
    "Deepak", "Delia", "Dev", "Devika", "Dhruv", "Diana", "Dilip", "Dinesh",
    "Disha", "Divya", "Dolly", "Dominic", "Donna", "Dora", "Douglas", "Dylan",
    "Edgar", "Edith", "Eduardo", "Eila", "Elena", "Eliza", "Ella", "Emil",
    "Emma", "Eric", "Esha", "Esther", "Ethan", "Eva", "Evelyn", "Faisal",
    "Farah", "Farhan", "Fatima", "Felix", "Fern", "Fiona", "Fletcher", "Flora",
    "Frank", "Freya", "Gaurav", "Gautam", "Gavin", "Geeta", "George", "Gerald",
    "Gina", "Girish", "Gita", "Gloria", "Gopal", "Grace", "Gupta", "Gwen",
    "Hamid", "Hannah", "Hari", "Harish", "Harper", "Harsh", "Hassan", "Hazel",
    "Heena", "Helen", "Hema", "Henry", "Hina", "Hiral", "Holly", "Hugo",
    "Ian", "Ibrahim", "Imran", "Indira", "Ines", "Ira", "Irfan", "Iris",
    "Isaac", "Isha", "Ishaan", "Ivan", "Ivy", "Jack", "Jacob", "Jai",
    "Jaya", "Jayant", "Jeevan", "Jenny", "Jesse", "Jiya", "Joel", "John",
    "Jonas", "Joseph", "Joy", "Julia", "Julian", "Juhi", "Kabir", "Kajal",
    "Kamal", "Kamala", "Karan", "Karthik", "Kavya", "Keith", "Kelly", "Keshav",
    "Kiran", "Kirti", "Kunal", "Kush", "Laila", "Lakshmi", "Lalit", "Lara",
    "Laura", "Leela", "Leo", "Leon", "Lily", "Linda", "Lisa", "Logan",
    "Lucas", "Lucy", "Luke", "Madhu", "Mahesh", "Maira", "Malik", "Mamta",
    "Manav", "Mandy", "Manish", "Manoj", "Maria", "Mark", "Martha", "Mason",
    "Maya", "Meena", "Meera", "Megha", "Mehta", "Mia", "Mihir", "Milan",
    "Mira", "Mohan", "Mohit", "Mona", "Monica", "Mukesh", "Murali", "Nadia",
    "Naina", "Nakul", "Nancy", "Naresh", "Naveen", "Neel", "Neha", "Nikhil",
    "Nina", "Nisha", "Nitin", "Noah", "Nora", "Nupur", "Olive", "Oliver",
    "Omar", "Omkar", "Oscar", "Owen", "Pallavi", "Pankaj", "Paras", "Parth",
    "Pooja", "Prakash", "Pranav", "Prem", "Priya", "Priyanka", "Rachel", "Radha",
    "Rahul", "Raj", "Rajesh", "Rakesh", "Ram", "Rani", "Ravi", "Reena",
    "Rekha", "Rhea", "Ria", "Rishi", "Rita", "Rohan", "Rohit", "Roshni",
    "Ruby", "Rupa", "Ryan", "Sachin", "Sagar", "Sahil", "Saira", "Salma",
    "Samir", "Sana", "Sandeep", "Sanjay", "Sara", "Sarita", "Satish", "Seema",
    "Shankar", "Sharma", "Shiv", "Shreya", "Simran", "Sneha", "Sofia", "Sonia",
    "Sunil", "Suresh", "Swati", "Tanvi", "Tara", "Tarun", "Thomas", "Tina",
    "Uday", "Uma", "Usha", "Varun", "Vasu", "Vedant", "Vera", "Vijay",
    "Vikram", "Vinod", "Vivek", "Walter", "Yash", "Yusuf", "Zara", "Zoya",
    "Abel", "Adele", "Ada", "Alfred", "Alma", "Amos", "Anya", "Archer",
    "Aria", "Arlo", "Ashton", "Aubrey", "Audrey", "Avery", "Axel", "Bailey",
    "Beckett", "Bella", "Bennett", "Bianchi", "Blair", "Bonnie", "Boyd", "Brady",
    "Brenda", "Brooke", "Bryce", "Calvin", "Cara", "Casey", "Cedric", "Celine",
    "Chase", "Cleo", "Cole", "Cora", "Craig", "Dale", "Dana", "Dean",
    "Delilah", "Derek", "Dexter", "Doris", "Drew", "Duncan", "Eden", "Elias",
    "Elise", "Elliot", "Eloise", "Emery", "Enzo", "Ezra", "Faye", "Finn",
    "Flynn", "Gemma", "Gideon", "Greta", "Hadley", "Harvey", "Heidi", "Hollis",
    "Ingrid", "Irene", "Isla", "Jade", "Jasper", "June", "Kai", "Kendall",
    "Kian", "Knox", "Lana", "Layla", "Lionel", "Lola", "Lorenzo", "Luna",
    "Lydia", "Mabel", "Maeve", "Malcolm", "Margot", "Milo", "Molly", "Morgan",
    "Myra", "Nash", "Nell", "Nolan", "Odette", "Orla", "Otis", "Paige",
    "Pearl", "Penny", "Petra", "Phoebe", "Quinn", "Reid", "Remy", "Rosa",
    "Rowan", "Sadie", "Silas", "Stella", "Tessa", "Theo", "Vance", "Violet",
    "Wade", "Willa", "Wren", "Xavier", "Yara", "Zane", "Agarwal", "Bakshi",
    "Chopra", "Desai", "Fernandes", "Ghosh", "Iyer", "Joshi", "Kapoor", "Khanna",
    "Menon", "Nair", "Patel", "Pillai", "Rao", "Reddy", "Saxena", "Shetty",
    "Sinha", "Verma", "Walsh", "Hughes", "Fisher", "Garner", "Hayes", "Keller",
};

// Three-digit beginnings of the number. kFirstNumbers fixes the array length: one entry too many
// does not compile, while one too few leaves a null pointer at the end, from which no string can
// be made. Change the constant together with the list.
const char* const kFirstDigits[WinnerRow::kFirstNumbers]
    = { "998", "823", "745", "693", "923", "953", "884", "723", "799", "820", "999", "881" };
// Two digits to follow the three above, under the same rule for kSecondNumbers. Twelve beginnings
// and fifteen endings give 12 * 15 = 180 different visible parts, so numbers can repeat between
// rows.
const char* const kSecondDigits[WinnerRow::kSecondNumbers]
    = { "99", "23", "45", "63", "67", "25", "34", "12", "59", "50", "69", "11", "19", "29", "41" };

} // namespace

// The ranges cover the whole arrays, so each list starts with exactly as many entries as its
// constant says. start indexes with [], which checks nothing, so a list shortened before then
// would be read past its end.
WinnerRow::WinnerRow()
    : MixFirstNumberList(std::begin(kFirstDigits), std::end(kFirstDigits))
    , MixSecondNumberList(std::begin(kSecondDigits), std::end(kSecondDigits))
    , UserNameList(std::begin(kNames), std::end(kNames))
{
}

// Done here because start reads the three label pointers to decide what it can write. Each label
// goes with its own path and known flag; keep the three sets matched when adding a field.
void WinnerRow::awake()
{
    own_parts::rebind(gameObject(), Name, namePath_, nameKnown_);
    own_parts::rebind(gameObject(), Number, numberPath_, numberKnown_);
    own_parts::rebind(gameObject(), Amt, amtPath_, amtKnown_);
}

void WinnerRow::start()
{
    // Three independent draws, in this order.
    const std::string name = UserNameList[static_cast<std::size_t>(random().intRange(0, kUserNames))];
    // Passing the count as the upper bound relies on intRange leaving that bound out: twelve
    // entries have the indexes 0 to 11. The same holds for the name and the second part.
    std::string number = MixFirstNumberList[static_cast<std::size_t>(random().intRange(0, kFirstNumbers))];
    // Joins text and does no arithmetic: "823" followed by "45" becomes "82345".
    number += MixSecondNumberList[static_cast<std::size_t>(random().intRange(0, kSecondNumbers))];
    // Fixed padding brings the length to 3 + 2 + 5 = 10 characters, as in "82345xxxxx". The hidden
    // digits are never drawn, so no full number exists behind the mask.
    number += "xxxxx";
    // Plain decimal digits, without a currency sign or separators. The amount does not depend on
    // the name or number drawn before it, but moving this call ahead of them would change the
    // whole row for the same generator state.
    const std::string amount = std::to_string(random().intRange(kLowestAmount, kAmountLimit));

    // Pairs each label with the address of its text, which avoids copying the strings; they are
    // locals of this method and outlive the loop.
    const std::pair<engine::Label*, const std::string*> fields[] = { { Name, &name }, { Number, &number },
        { Amt, &amount } };
    for (const auto& [label, text] : fields) {
        // A missing label skips its own field and the others are still filled.
        if (label)
            label->text = *text;
    }
    // One message per row, however many labels are missing. It names the row object and not the
    // label, so check all three there.
    if (!Name || !Number || !Amt)
        log().info("WinnerRow: " + gameObject().name() + " lacks a label; its text is not shown");
}
