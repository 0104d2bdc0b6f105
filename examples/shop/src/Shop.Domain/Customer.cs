using System;

namespace Shop.Domain
{
    public class Customer
    {
        public Customer(Guid id, string name)
        {
            if (string.IsNullOrWhiteSpace(name))
            {
                throw new ArgumentException("A name is required.", nameof(name));
            }

            Id = id;
            Name = name;
        }

        public Guid Id { get; }

        public string Name { get; }

        public Address? ShippingAddress { get; private set; }

        public void MoveTo(Address address) =>
            ShippingAddress = address ?? throw new ArgumentNullException(nameof(address));

        /// <summary>Where the customer's parcels go.</summary>
        public sealed record Address(string Street, string City, string PostalCode, string Country);
    }
}
